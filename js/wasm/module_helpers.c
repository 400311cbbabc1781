/* What the package's JavaScript needs from falvoret.h beside the nine
 * exports, compiled into the module from the header itself so that no
 * number of it is typed twice: each rebuild's margin and the room its
 * outline can need, and the heap in use (for the tests that show that calls
 * give back all they take). */
#include <malloc.h>

#include <emscripten.h>

#include "falvoret.h"

/* The rebuilds, numbered as the package numbers them. */
static const int32_t kMargins[3] = {FALVORET_POINT_BY_POINT_MARGIN, FALVORET_LINE_AA_MARGIN,
                                    FALVORET_ELIMINATE_SELF_CROSS_MARGIN};

EMSCRIPTEN_KEEPALIVE int32_t FalvoretRebuildMargin(int32_t rebuild) {
    return rebuild >= 0 && rebuild < 3 ? kMargins[rebuild] : -1;
}

/* FalvoretRebuildOutlineBound for that rebuild, as a double: exact below
 * 2^53 points, and no memory holds more. 0 when the widened box does not fit
 * in int32. */
EMSCRIPTEN_KEEPALIVE double FalvoretRebuildRoom(const FvPoint* points, int32_t count, int32_t rebuild) {
    return (double)FalvoretRebuildOutlineBound(points, count, FalvoretRebuildMargin(rebuild));
}

EMSCRIPTEN_KEEPALIVE double FalvoretHeapInUse(void) {
    const struct mallinfo info = mallinfo();
    return (double)(unsigned)info.uordblks;
}
