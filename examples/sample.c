/* Runs the library's main job on a trace file: one "x,y" point per line,
 * blank lines and lines starting with '#' ignored. It measures the trace,
 * rebuilds a clean outline from it with each of the three rebuild functions
 * and prints each outline's length (its points, one per boundary pixel) and
 * pixel area. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "falvoret.h"

static int read_trace(const char* path, Point** points, int32_t* count) {
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        fprintf(stderr, "falvoret-sample: cannot open %s: %s\n", path, strerror(errno));
        return 0;
    }
    size_t capacity = 64, used = 0;
    Point* list = malloc(capacity * sizeof *list);
    char line[256];
    int line_no = 0;
    while (list != NULL && fgets(line, sizeof line, file) != NULL) {
        ++line_no;
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r') continue;
        long x, y;
        char tail;
        if (sscanf(line, " %ld , %ld %c", &x, &y, &tail) != 2 || x < INT32_MIN ||
            x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
            fprintf(stderr, "falvoret-sample: %s:%d: expected \"x,y\" with int32 values\n", path,
                    line_no);
            free(list);
            fclose(file);
            return 0;
        }
        if (used == capacity) {
            Point* grown = realloc(list, 2 * capacity * sizeof *list);
            if (grown == NULL) break;
            list = grown;
            capacity *= 2;
        }
        list[used].x = (int32_t)x;
        list[used].y = (int32_t)y;
        ++used;
    }
    fclose(file);
    if (list == NULL || used == 0 || used > INT32_MAX) {
        fprintf(stderr, "falvoret-sample: %s holds no usable points\n", path);
        free(list);
        return 0;
    }
    *points = list;
    *count = (int32_t)used;
    return 1;
}

/* Room for any outline a rebuild with `margin` can return for this trace:
 * the bound falvoret.h gives, the smaller of the canvas's and the trace's. */
static size_t outline_room(const Point* points, int32_t count, int32_t margin) {
    return (size_t)FalvoretRebuildOutlineBound(points, count, margin);
}

typedef FvBool (*Rebuild)(const Point*, int32_t, Point*, int32_t*);

/* Rebuilds with `rebuild` and prints the outline's length and area. */
static int report_rebuild(const char* name, Rebuild rebuild, int32_t margin, const Point* points,
                          int32_t count) {
    const size_t room = outline_room(points, count, margin);
    Point* outline = malloc(room * sizeof *outline);
    if (outline == NULL) {
        fprintf(stderr, "falvoret-sample: no memory for %zu outline points\n", room);
        return 0;
    }
    int32_t length = 0; /* stays 0 when no outline is found */
    int32_t area = 0;
    int ok = rebuild(points, count, outline, &length) == 1;
    if (!ok) {
        fprintf(stderr, "falvoret-sample: %s refused the trace\n", name);
    } else if (length == 0) {
        printf("%-41s no outline found\n", name);
    } else if (ContourArea(outline, length, &area) == 1) {
        printf("%-41s outline of %d points, area %d pixels\n", name, length, area);
    } else {
        fprintf(stderr, "falvoret-sample: ContourArea refused the outline\n");
        ok = 0;
    }
    free(outline);
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: falvoret-sample TRACE.csv\n");
        return 2;
    }
    Point* points = NULL;
    int32_t count = 0;
    if (!read_trace(argv[1], &points, &count)) return 1;

    int32_t area = 0;
    if (ContourArea(points, count, &area) != 1) {
        fprintf(stderr, "falvoret-sample: ContourArea refused the trace\n");
        free(points);
        return 1;
    }
    printf("trace: %d points\n", count);
    printf("area: %d pixels\n", area);
    int ok = report_rebuild("GetContourPointByPoint:", GetContourPointByPoint,
                            FALVORET_POINT_BY_POINT_MARGIN, points, count);
    ok &= report_rebuild("GetContourWithLineAA:", GetContourWithLineAA, FALVORET_LINE_AA_MARGIN,
                         points, count);
    ok &= report_rebuild("GetContourPointByPointEliminateSelfCross:",
                         GetContourPointByPointEliminateSelfCross,
                         FALVORET_ELIMINATE_SELF_CROSS_MARGIN, points, count);
    free(points);
    return ok ? 0 : 1;
}
