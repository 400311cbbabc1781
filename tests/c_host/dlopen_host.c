/* A plain-C host: loads the library by name as a host application does,
 * finds all nine exports and calls ContourArea, reading exactly one byte. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "falvoret.h"

/* Names are looked up exactly as spelled, so an export with a C++-mangled name counts as missing. */
static const char* const kExports[] = {
    "AngleBetweenTwoLine",  "ContourArea",          "GetContourPointByPoint",
    "GetContourPointByPointEliminateSelfCross", "GetContourWithLineAA",
    "GetRotationTransMat",  "LineContourIntersection", "RotateAndScalePoints",
    "RotatePoints",
};

typedef FvBool (*ContourAreaFn)(const Point*, int32_t, int32_t*);

int main(void) {
    /* RTLD_NOW resolves the library's undefined symbols at load, so a missing dependency fails
       here with a dlerror text instead of at a later call. */
    void* library = dlopen("libFalvoret.so", RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return 1;
    }
    int failures = 0;
    for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
        if (dlsym(library, kExports[i]) == NULL) {
            fprintf(stderr, "missing export %s\n", kExports[i]);
            ++failures;
        }
    }

    ContourAreaFn contourArea;
    void* symbol = dlsym(library, "ContourArea");
    /* ISO C defines no conversion from an object pointer to a function pointer, so the address is
       copied as bytes. */
    memcpy(&contourArea, &symbol, sizeof contourArea);
    /* Both ends count: 0 to 9 spans 10 pixels, so the area is 10 x 10 = 100. */
    const Point square[4] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    int32_t area = -1;
    const unsigned char ok = contourArea(square, 4, &area);
    if (ok != 1 || area != 100) {
        fprintf(stderr, "ContourArea gave result %u and area %d\n", ok, area);
        ++failures;
    }
    /* A refused call must write nothing, and this start value would show a write. */
    int32_t untouched = 12345;
    const unsigned char refused = contourArea(square, 0, &untouched);
    if (refused != 0 || untouched != 12345) {
        fprintf(stderr, "ContourArea with count 0 gave %u and area %d\n", refused, untouched);
        ++failures;
    }
    dlclose(library);
    if (failures == 0) printf("plain-C host: nine exports found, ContourArea = 100\n");
    return failures == 0 ? 0 : 1;
}
