/* Calls the C exports directly for a table of cases read from standard input
 * and prints every result byte and output, so that other bindings can be
 * compared with the library itself. One case per line:
 *   area N x y ...                      rebuild K N x y ...   (K: 0, 1, 2)
 *   rotmat cx cy sx sy ex ey            angle vx vy ax ay bx by
 *   rotate cx cy ANGLE N x y ...        transform M0 .. M5 N x y ...
 *   intersect N x y ... sx sy ex ey TOLERANCE EXTEND
 * Each answer is one line starting with the result byte; "-" marks an
 * output left untouched. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "falvoret.h"

/* Takes the count first, then that many pairs, and hands back a heap block the caller frees.
   Malformed input ends the program with status 2, so no caller checks for failure. */
static Point* read_points(int32_t* count) {
    long n = 0;
    if (scanf("%ld", &n) != 1 || n < 0) exit(2);
    /* The extra element keeps the request above zero bytes when n is 0, where malloc may return
       NULL without having failed. */
    Point* points = malloc(sizeof(Point) * (size_t)(n + 1));
    if (points == NULL) exit(2);
    for (long i = 0; i < n; ++i) {
        if (scanf("%d %d", &points[i].x, &points[i].y) != 2) exit(2);
    }
    *count = (int32_t)n;
    return points;
}

/* Each number brings its own leading space, so the points continue a line already begun with the
   result byte; the caller ends that line. */
static void print_points(const Point* points, long n) {
    for (long i = 0; i < n; ++i) printf(" %d %d", points[i].x, points[i].y);
}

static Point read_point(void) {
    Point p;
    if (scanf("%d %d", &p.x, &p.y) != 2) exit(2);
    return p;
}

/* scanf skips line breaks like any other blank, so a branch must consume exactly its own operands.
   One left over would be taken for the next operation's name. */
int main(void) {
    char op[16];
    while (scanf("%15s", op) == 1) {
        if (strcmp(op, "area") == 0) {
            int32_t n;
            Point* points = read_points(&n);
            /* The -1 is what gets printed if the call leaves the area unwritten. */
            int32_t area = -1;
            FvBool r = ContourArea(points, n, &area);
            printf("%d %d\n", r, area);
            free(points);
        } else if (strcmp(op, "rebuild") == 0) {
            int which;
            if (scanf("%d", &which) != 1) return 2;
            int32_t n;
            Point* points = read_points(&n);
            /* The header's bound for the widest of the three canvases. */
            const long long m = FALVORET_POINT_BY_POINT_MARGIN > FALVORET_ELIMINATE_SELF_CROSS_MARGIN
                                    ? FALVORET_POINT_BY_POINT_MARGIN
                                    : FALVORET_ELIMINATE_SELF_CROSS_MARGIN;
            /* An empty trace has no box; a 1 x 1 canvas still gives it a small real buffer, and
               the export's own answer to n = 0 is printed. */
            long long w = 1, h = 1;
            if (n > 0) {
                int32_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
                for (int32_t i = 1; i < n; ++i) {
                    if (points[i].x < minX) minX = points[i].x;
                    if (points[i].x > maxX) maxX = points[i].x;
                    if (points[i].y < minY) minY = points[i].y;
                    if (points[i].y > maxY) maxY = points[i].y;
                }
                /* Widened before subtracting, because a box from INT32_MIN to INT32_MAX would
                   overflow int32. With the largest margin on both sides, the same size serves
                   whichever rebuild is chosen. */
                w = (long long)maxX - minX + 1 + 2 * (m > FALVORET_LINE_AA_MARGIN ? m : FALVORET_LINE_AA_MARGIN);
                h = (long long)maxY - minY + 1 + 2 * (m > FALVORET_LINE_AA_MARGIN ? m : FALVORET_LINE_AA_MARGIN);
            }
            uint64_t room = FalvoretCanvasOutlineBound((uint64_t)w, (uint64_t)h);
            /* Either bound is enough alone, so the smaller sizes the buffer. A 10 x 10 square with
               margin 11 has a 32 x 32 canvas, bound 1828, but a trace bound of 864. */
            if (n > 0 && FalvoretTraceOutlineBound(points, n) < room) {
                room = FalvoretTraceOutlineBound(points, n);
            }
            Point* out = malloc(sizeof(Point) * (size_t)(room + 1));
            if (out == NULL) return 2;
            int32_t count = -1;
            FvBool r = which == 0   ? GetContourPointByPoint(points, n, out, &count)
                       : which == 1 ? GetContourWithLineAA(points, n, out, &count)
                                    : GetContourPointByPointEliminateSelfCross(points, n, out,
                                                                               &count);
            printf("%d %d", r, count);
            /* A count still at -1 means no outline was written, so out holds nothing to print. */
            if (count > 0) print_points(out, count);
            printf("\n");
            free(out);
            free(points);
        } else if (strcmp(op, "rotmat") == 0) {
            /* Declarators are evaluated left to right, which keeps the reads in input order; as
               arguments of one call their order would be unspecified. */
            Point c = read_point(), s = read_point(), e = read_point();
            double m[6] = {0, 0, 0, 0, 0, 0};
            FvBool r = GetRotationTransMat(c, s, e, m);
            printf("%d", r);
            /* Seventeen significant digits identify a double exactly, so a comparison can demand
               equality. */
            for (int i = 0; i < 6; ++i) printf(" %.17g", m[i]);
            printf("\n");
        } else if (strcmp(op, "angle") == 0) {
            Point v = read_point(), a = read_point(), b = read_point();
            double angle = -1;
            FvBool r = AngleBetweenTwoLine(v, a, b, &angle);
            printf("%d %.17g\n", r, angle);
        } else if (strcmp(op, "rotate") == 0 || strcmp(op, "transform") == 0) {
            int rotate = strcmp(op, "rotate") == 0;
            Point c = {0, 0};
            /* m stays unset for "rotate", which never passes it on. */
            double angle = 0, m[6];
            if (rotate) {
                c = read_point();
                if (scanf("%lf", &angle) != 1) return 2;
            } else {
                for (int i = 0; i < 6; ++i) {
                    if (scanf("%lf", &m[i]) != 1) return 2;
                }
            }
            int32_t n;
            Point* points = read_points(&n);
            Point* out = malloc(sizeof(Point) * (size_t)(n + 1));
            if (out == NULL) return 2;
            FvBool r = rotate ? RotatePoints(c, angle, n, points, out)
                              : RotateAndScalePoints(m, n, points, out);
            printf("%d", r);
            /* out is uninitialised until the call succeeds, so a refusal prints the result byte
               alone. */
            if (r == 1) print_points(out, n);
            printf("\n");
            free(out);
            free(points);
        } else if (strcmp(op, "intersect") == 0) {
            int32_t n;
            Point* points = read_points(&n);
            Point s = read_point(), e = read_point();
            int tolerance, extend;
            if (scanf("%d %d", &tolerance, &extend) != 2) return 2;
            LineContourResult result;
            /* Zeroes would look like a genuine answer of no crossings; this fill shows whether the
               record was written. */
            memset(&result, 0xEE, sizeof result);
            FvBool r = LineContourIntersection(points, n, s, e, tolerance, (FvBool)extend, &result);
            if (result.hasStartCrossing == 0xEE) {
                printf("%d -\n", r);
            } else {
                printf("%d %d %d %d %d\n", r, result.hasStartCrossing, result.hasEndCrossing,
                       result.startCrossingIndex, result.endCrossingIndex);
            }
            free(points);
        } else {
            fprintf(stderr, "unknown case %s\n", op);
            /* The operands of an unknown operation cannot be skipped, so the run stops here. */
            return 2;
        }
        /* Output to a pipe is block buffered; flushing lets a driver read each answer before
           sending the next case. */
        fflush(stdout);
    }
    return 0;
}
