/*
 * falvoret.h - the whole public interface of libFalvoret.
 *
 * Falvoret edits the closed outline (contour) of an image region: it rebuilds
 * a clean outline from a hand trace, measures pixel areas, turns and scales
 * point sets, measures angles between rays and finds where a drawn line meets
 * a contour. Nine plain-C functions, no state, no threads of its own.
 *
 * Conventions, stated once
 * ------------------------
 *  - Coordinates are integer pixels: x is the column, y the row, y grows
 *    downward (image space).
 *  - Point arrays are packed Point records, element i at byte 8*i, no header,
 *    no terminator; `count` is always the number of Points.
 *
 *        points --> [x0 y0][x1 y1] ... [x(count-1) y(count-1)]   int32 each
 *
 *  - A Point passed by value travels as one 64-bit value, x in the low half.
 *  - Affine matrix buffer: six doubles, a 2x3 matrix in row order
 *
 *        matrix --> [m00 m01 m02 m10 m11 m12]
 *        (x, y) |-> (m00*x + m01*y + m02,  m10*x + m11*y + m12)
 *
 *  - Directions and angles are degrees in [0, 360), 0 along +x, 90 along +y
 *    (clockwise on screen). Distances are single-precision values.
 *  - Transformed points return to int32 by truncation toward zero; a value
 *    that is not finite or lies outside int32 becomes INT32_MIN.
 *  - Every function returns an FvBool: 1 when the call completed and its
 *    outputs are written as described, 0 when it was refused or failed.
 *    LineContourIntersection also returns 0 for a single crossing (below).
 *
 * Memory and errors
 * -----------------
 *  - The caller allocates, owns and frees every buffer; the library keeps no
 *    pointer past the call and never hands out memory to be freed.
 *  - No exception, error code or message leaves a call: every failure inside
 *    (memory exhausted, an OpenCV error, anything) gives 0.
 *  - Outputs are written only after the last step that can fail, so a 0 from
 *    a refusal or failure leaves every output byte as it was.
 *  - All input is read before any output is written: an output array may be
 *    the input array itself when it is large enough.
 *  - Null pointers: a null output pointer, or a null `points` with
 *    count > 0, gives 0 with nothing written. Other invalid pointers are the
 *    caller's fault and are not contained.
 *  - Canvas ceiling: the rebuild functions work on an 8-bit scratch canvas
 *    the size of the input's bounding box (plus a small margin). A box whose
 *    width, height or widened corners do not fit in int32 is refused with 0
 *    before anything is allocated. Before each large allocation (a canvas,
 *    the expected outlines, the runs of a mask kept without a canvas) a call
 *    reserves it from one budget that all calls of the process share:
 *    together they take at most half of what the machine can still give
 *    (available RAM plus free swap, within every memory limit of the
 *    process's control groups: cgroup v2 or v1 or both, its own group's and
 *    each parent's up to the root), and no more than the room left under the
 *    process's address-space and data limits (RLIMIT_AS, RLIMIT_DATA) beyond
 *    what it already uses. A reservation refused while other calls of the
 *    process hold memory waits for them (at most a minute) instead of
 *    failing. A canvas (or a small box's bytes) that is refused, or memory
 *    that runs out anywhere after it, sends the call to the runs strategy
 *    on its records (no canvas), which gives the same answer; 0 comes only
 *    when that strategy's memory cannot be had either. The rebuilds draw no canvas at all for a box much
 *    larger than their trace (see their Memory note below). Under an
 *    address-space limit, glibc maps 64 MB of address space for each
 *    thread's own allocator arena: hosts with many threads set
 *    MALLOC_ARENA_MAX.
 *  - Any number of calls may run at once on different threads, as long as
 *    they do not write into the same output buffers.
 */
#ifndef FALVORET_H
#define FALVORET_H

#include <stddef.h>
#include <stdint.h>

#define FALVORET_VERSION_MAJOR 1
#define FALVORET_VERSION_MINOR 0
#define FALVORET_VERSION_PATCH 1
#define FALVORET_VERSION_TWEAK 6
#define FALVORET_VERSION_STRING "1.0.1.6"

#if defined(FALVORET_BUILDING_LIBRARY)
#define FALVORET_API __attribute__((visibility("default")))
#else
#define FALVORET_API
#endif

/* Helpers a host compiles into its own code (no library symbol): constexpr
 * in C++14 and later, plain static inline in C. */
#if defined(__cplusplus) && __cplusplus >= 201402L
#define FALVORET_INLINE static constexpr
#else
#define FALVORET_INLINE static inline
#endif

/* A pixel: the layout of OpenCV's cv::Point (CV_32SC2). C hosts call it
 * Point (or struct Point); FvPoint names it in C and C++ alike, and
 * falvoret::Point in C++.
 *
 * In C++ the record is the class FvPoint and Point is a typedef of it, so
 * that a host that writes `using namespace cv;`, and so means cv::Point by
 * Point, can do without the second global name, which would make every use
 * of it ambiguous: such a host defines FALVORET_GLOBAL_POINT to 0 before
 * including this header, names the record FvPoint or falvoret::Point and
 * hands falvoret.hpp its cv::Point sequences directly. Either way the record
 * and the exports are the same; this header never looks the bare name up,
 * so it also compiles after `using namespace cv;`. */
#ifdef __cplusplus
struct FvPoint {
    int32_t x; /* column */
    int32_t y; /* row, growing downward */
};
#if !defined(FALVORET_GLOBAL_POINT) || FALVORET_GLOBAL_POINT
typedef FvPoint Point;
#endif
namespace falvoret {
using Point = ::FvPoint;
}
#else
typedef struct Point {
    int32_t x; /* column */
    int32_t y; /* row, growing downward */
} Point, FvPoint;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One-byte truth value: 1 true, 0 false. On input any non-zero byte is true
 * and only that one byte is read. */
typedef uint8_t FvBool;

/* Answer of LineContourIntersection. Bytes 2 and 3 are padding and are never
 * written. */
typedef struct LineContourResult {
    uint8_t hasStartCrossing;   /* 1 when a crossing near lineStart is reported */
    uint8_t hasEndCrossing;     /* 1 when a crossing near lineEnd is reported */
    int32_t startCrossingIndex; /* index into points, else -1 */
    int32_t endCrossingIndex;   /* index into points, else -1 */
} LineContourResult;

/* GetRotationTransMat() :
 * Writes into `matrix` (six doubles) the rotation-and-scale matrix that
 * turns and scales about `center` to carry `startPoint` towards `endPoint`:
 * the angle is the turn between their directions from `center` (fastAtan2,
 * good to about 0.3 degrees), the scale the ratio of their single-precision
 * distances from it. The matrix is OpenCV's, built about `center` rounded to
 * single precision: exact while both coordinates stay within 2^24 in size,
 * off by up to half a float step beyond (4 pixels at 10^8). The start then
 * lands off the end by that offset times up to 1 + the scale: centre
 * (100000001, 5), start (100000002, 5) and end (100000011, 5) give a matrix
 * that carries the start to (100000020, 5).
 * An `endPoint` equal to `center` gives scale 0: every point goes to `center`.
 * @return 1 with all six doubles written; 0 with `matrix` untouched when
 *         `matrix` is null or `startPoint` equals `center` (no scale exists). */
FALVORET_API FvBool GetRotationTransMat(FvPoint center, FvPoint startPoint, FvPoint endPoint,
                                        double* matrix);

/* RotatePoints() :
 * Rotates `count` points about `center` by `angle` degrees (positive turns
 * counter-clockwise on screen) and writes `count` points to `outPoints`.
 * `outPoints` may equal `points`. The turn is OpenCV's rotation matrix about
 * `center` rounded to single precision (see GetRotationTransMat). The images
 * are OpenCV's cv::transform in single precision, bit for bit, truncated
 * toward zero (INT32_MIN when outside int32 or not finite). That includes its
 * shortcut: when m01 and m10, rounded to single precision, are both at most
 * FLT_EPSILON in size, they are dropped and the matrix is applied as a
 * diagonal one (m02 and m12 still count). A dropped term is at most
 * FLT_EPSILON times the other coordinate: under 1 pixel while that stays
 * below 2^23 in size, up to 256 pixels at the int32 ends. RotatePoints about
 * the origin by less than about 6.8e-6 degrees thus leaves every point where
 * it is. The one exception: a coordinate whose row of the matrix holds a NaN
 * is INT32_MIN, shortcut or not. As in OpenCV, x' is fma(m00, x, m01*y) +
 * m02 (the first product and the sum rounded once; fma(m00, x, m02) in the
 * shortcut) on x86 processors with AVX2, and m00*x is rounded first on
 * those without; WebAssembly gives the fused images. y' likewise.
 * @return 1 with exactly `count` points written; 1 with nothing read or
 *         written when count == 0 (the arrays may then be null); 0 with
 *         nothing written when count < 0, `points` or `outPoints` is null
 *         with count > 0, or memory runs out. */
FALVORET_API FvBool RotatePoints(FvPoint center, double angle, int32_t count,
                                 const FvPoint* points, FvPoint* outPoints);

/* RotateAndScalePoints() :
 * Maps `count` points through the 2x3 `matrix` and writes `count` points to
 * `outPoints`, which may equal `points`; images as for RotatePoints.
 * @return 1 with exactly `count` points written; 1 with nothing read or
 *         written when count == 0 (the arrays may then be null); 0 with
 *         nothing written when count < 0, `matrix` is null, `points` or
 *         `outPoints` is null with count > 0, or memory runs out. */
FALVORET_API FvBool RotateAndScalePoints(const double* matrix, int32_t count,
                                         const FvPoint* points, FvPoint* outPoints);

/* AngleBetweenTwoLine() :
 * Writes to `angle` the direction of end1 - vertex minus the direction of
 * end2 - vertex, brought into [0, 360). A zero-length ray has direction 0.
 * @return 1 with `angle` written; 0 when `angle` is null. */
FALVORET_API FvBool AngleBetweenTwoLine(FvPoint vertex, FvPoint end1, FvPoint end2,
                                        double* angle);

/* ContourArea() :
 * Writes to `area` the number of pixels covered by the closed polygon of
 * `count` vertices when drawn filled and 8-connected, border included (a
 * raster count, not the geometric area): a 10x10-pixel square has area 100,
 * a single point 1. The count is OpenCV's filled drawing taken row by row,
 * with no canvas: any polygon whose area fits in int32 is answered whatever
 * its bounding box (a thin diagonal across a 200000 x 200000 box included),
 * in memory that grows with `count`, not with the box.
 * Cost: time grows with the sum over rows of the sides crossing each row
 * (their order is kept from row to row, not sorted afresh, and never
 * costs more than a scan of the row's columns), plus the sides' lengths;
 * rows that only two sides cross are counted a band at a time, in time that
 * grows with the logarithm of the band's height. So a thin polygon
 * 2^31 - 1 rows tall takes microseconds, a scribble of 30000 random points
 * over a 2000 x 2000 box some 0.2 s, and a comb or star whose thousands of
 * sides cross every row less than OpenCV's fill of the same polygon on a
 * canvas.
 * @return 1 with `area` written; 0 with `area` untouched when count <= 0,
 *         a pointer is null, or the area exceeds INT32_MAX pixels (counting
 *         stops there; a box wider or taller than INT32_MAX pixels is such
 *         a polygon and is refused before counting). */
FALVORET_API FvBool ContourArea(const FvPoint* points, int32_t count, int32_t* area);

/* The three rebuild functions below draw the closed polygon of `count` points
 * into a scratch mask, clean it up and trace one outer boundary back: one
 * point per boundary pixel, consecutive points (and last with first) 8-
 * neighbours, in the caller's coordinates, never crossing itself.
 *
 * Each works on a canvas laid on the input's bounding box widened by its
 * margin on every side (FALVORET_*_MARGIN below): W = maxX - minX + 1 +
 * 2 * margin columns and H = maxY - minY + 1 + 2 * margin rows.
 *
 * `outPoints` must have room for the whole outline. Its length is the pixel
 * boundary length of the chosen region and is not bounded by `count`: four
 * clicked corners come back as hundreds of points. It never exceeds
 * FalvoretCanvasOutlineBound(W, H), nor FalvoretTraceOutlineBound of the
 * points: FalvoretRebuildOutlineBound gives the smaller (proofs in
 * falvoret.hpp, whose functions size the buffer from it).
 *
 * Cost: the filled drawing of GetContourPointByPoint and its self-crossing
 * sibling costs, row by row, the sides that cross the row, however often
 * they swap places (OpenCV's own fill, which keeps the crossings in order
 * by bubble sort, is not used for it), plus the drawing of the sides. Random
 * points over a 2000 x 2000 box: about 20 ms for 1000 points, 0.1 s for
 * 10000, 0.25 s for 30000, most of it the anti-aliased drawing of the
 * sides, whose length a host that takes traces from untrusted sources may
 * still bound.
 *
 * `outPoints` may be `points` itself when it is large enough: all input is
 * read before anything is written.
 *
 * Memory: where the box is large against the trace's length, the mask is
 * kept as runs of pixels row by row instead of a canvas: time and memory
 * then grow with the trace's side lengths, the outline and the box's rows,
 * not with its area (a 100000 x 100000 box takes a few MB), and a call is
 * refused only when that much memory cannot be had. Otherwise a call needs
 * one canvas of the box widened by the margin and a one-pixel border
 * ((maxX - minX + 3 + 2 * margin) x (maxY - minY + 3 + 2 * margin) bytes)
 * plus the found outlines; when that memory is refused or runs out, the
 * call keeps the mask as runs instead. Both ways give the same answer, bit
 * for bit.
 *
 * @return 1 when the call completed: when an outline was found its points
 *         are written from element 0 on and then their number is stored in
 *         `*outCount`; when none was found neither output is touched (preset
 *         *outCount to 0 to tell the cases apart).
 *         0 with both outputs untouched when count <= 0, a pointer is null,
 *         the canvas ceiling refuses the box, or anything inside fails. */

/* Margins of the three rebuild functions: every outline point lies within
 * the input's bounding box widened by this many pixels on every side. */
#define FALVORET_POINT_BY_POINT_MARGIN 11
#define FALVORET_LINE_AA_MARGIN 1
#define FALVORET_ELIMINATE_SELF_CROSS_MARGIN 7

/* FalvoretCanvasOutlineBound() :
 * The most points an outline traced on a width x height canvas can have:
 * floor((12*W*H + 8*(W + H)) / 7). Exact in 64 bits for any width and
 * height below 2^31 (W*H = 7q + r is split so that 12*W*H never overflows). */
FALVORET_INLINE uint64_t FalvoretCanvasOutlineBound(uint64_t width, uint64_t height) {
    return 12 * (width * height / 7) + (12 * (width * height % 7) + 8 * (width + height)) / 7;
}

/* The terms of FalvoretTraceOutlineBound (read by the bindings as they are):
 * every side of l = max(|dx|, |dy|) steps counts PER_STEP (l + PER_SIDE),
 * twice from LONG_SIDE steps on; the filled drawing's repeated first point
 * counts ONCE; the sum T gives floor(CRACK_NUM * T / CRACK_DEN) points. */
#define FALVORET_TRACE_BOUND_PER_STEP 9
#define FALVORET_TRACE_BOUND_PER_SIDE 4
#define FALVORET_TRACE_BOUND_LONG_SIDE 8192
#define FALVORET_TRACE_BOUND_ONCE 36
#define FALVORET_TRACE_BOUND_CRACK_NUM 12
#define FALVORET_TRACE_BOUND_CRACK_DEN 7

/* FalvoretTraceOutlineBound() :
 * The most points a rebuild can return for the closed polygon of `count`
 * points, from its sides alone (proof in falvoret.hpp): with l_i =
 * max(|dx|, |dy|) of side i (the last point joined to the first) and k_i = 2
 * for a side of 8192 steps or more, 1 for a shorter one,
 *
 *     T = 36 + sum over sides of 9 k_i (l_i + 4),
 *     bound = floor(12 T / 7),
 *
 * about 15.4 points per step of a short side and 62 per point. Every
 * boundary pixel of the rebuilt mask lies within a few pixels of a side, so
 * the bound grows with the trace, not with its box: a 200-point circle 20000
 * pixels across is bounded by under a million points where its canvas
 * allows 686 million. 0 when count <= 0; UINT64_MAX if the sum does not fit
 * in 64 bits. */
FALVORET_INLINE uint64_t FalvoretTraceOutlineBound(const FvPoint* points, int32_t count) {
    const uint64_t room = UINT64_MAX / FALVORET_TRACE_BOUND_CRACK_NUM;
    uint64_t total = FALVORET_TRACE_BOUND_ONCE;
    int32_t i = 0;
    if (count <= 0) return 0;
    for (i = 0; i < count; ++i) {
        const FvPoint p = points[i];
        const FvPoint q = points[i + 1 < count ? i + 1 : 0];
        const int64_t dx = (int64_t)q.x - (int64_t)p.x, dy = (int64_t)q.y - (int64_t)p.y;
        const uint64_t ax = (uint64_t)(dx < 0 ? -dx : dx), ay = (uint64_t)(dy < 0 ? -dy : dy);
        const uint64_t steps = ax > ay ? ax : ay; /* below 2^32 */
        const uint64_t times = steps >= FALVORET_TRACE_BOUND_LONG_SIDE ? 2 : 1;
        /* below 2^37 a side, 2^68 in all: the sum is checked */
        const uint64_t side = times * FALVORET_TRACE_BOUND_PER_STEP * (steps + FALVORET_TRACE_BOUND_PER_SIDE);
        if (side > room - total) return UINT64_MAX;
        total += side;
    }
    /* total = 7q + r, so that 12 * total never overflows. */
    return FALVORET_TRACE_BOUND_CRACK_NUM * (total / FALVORET_TRACE_BOUND_CRACK_DEN) +
           FALVORET_TRACE_BOUND_CRACK_NUM * (total % FALVORET_TRACE_BOUND_CRACK_DEN) /
               FALVORET_TRACE_BOUND_CRACK_DEN;
}

/* FalvoretRebuildOutlineBound() :
 * Room enough for any outline the rebuild with `margin` returns for these
 * points: the smaller of FalvoretCanvasOutlineBound of its canvas and
 * FalvoretTraceOutlineBound. 0 when count <= 0, margin < 0 or the widened
 * box does not fit in int32 (the rebuild then answers 0 and writes nothing). */
FALVORET_INLINE uint64_t FalvoretRebuildOutlineBound(const FvPoint* points, int32_t count,
                                                     int32_t margin) {
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0, width = 0, height = 0;
    uint64_t canvas = 0, trace = 0;
    int32_t i = 0;
    if (count <= 0 || margin < 0) return 0;
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (i = 1; i < count; ++i) {
        if (points[i].x < minX) minX = points[i].x;
        if (points[i].x > maxX) maxX = points[i].x;
        if (points[i].y < minY) minY = points[i].y;
        if (points[i].y > maxY) maxY = points[i].y;
    }
    minX -= margin, maxX += margin, minY -= margin, maxY += margin;
    width = maxX - minX + 1, height = maxY - minY + 1;
    if (minX < INT32_MIN || minY < INT32_MIN || maxX > INT32_MAX || maxY > INT32_MAX ||
        width > INT32_MAX || height > INT32_MAX) {
        return 0;
    }
    canvas = FalvoretCanvasOutlineBound((uint64_t)width, (uint64_t)height);
    trace = FalvoretTraceOutlineBound(points, count);
    return canvas < trace ? canvas : trace;
}

/* GetContourPointByPoint() :
 * The polygon is drawn filled and anti-aliased, median-filtered (3x3) and cut
 * at 128; of the outer boundaries found, the one enclosing the most pixels is
 * returned (the first listed on a tie). Margin FALVORET_POINT_BY_POINT_MARGIN. */
FALVORET_API FvBool GetContourPointByPoint(const FvPoint* points, int32_t count,
                                           FvPoint* outPoints, int32_t* outCount);

/* GetContourWithLineAA() :
 * Only the polygon's one-pixel anti-aliased outline is drawn and cut at 128,
 * with no median, so thin parts survive; of the pieces found, the one whose
 * own anti-aliased outline touches the most pixels (the longest) is returned.
 * Margin FALVORET_LINE_AA_MARGIN. */
FALVORET_API FvBool GetContourWithLineAA(const FvPoint* points, int32_t count,
                                         FvPoint* outPoints, int32_t* outCount);

/* GetContourPointByPointEliminateSelfCross() :
 * As GetContourPointByPoint, for traces that cross or touch themselves, with
 * margin FALVORET_ELIMINATE_SELF_CROSS_MARGIN; of the regions found, the last
 * one listed with a non-empty area is returned, whatever its size. */
FALVORET_API FvBool GetContourPointByPointEliminateSelfCross(const FvPoint* points, int32_t count,
                                                             FvPoint* outPoints, int32_t* outCount);

/* LineContourIntersection() :
 * Finds where the segment lineStart-lineEnd meets the closed contour of
 * `count` points, within `tolerance` pixels: the contour point nearest the
 * start and the one nearest the end, as indices into `points`. A point
 * qualifies when its distance from the unbounded line is at most `tolerance`
 * and, unless `extendLine` is non-zero, it lies near the segment too. That
 * distance is measured as the point's distance to lineStart times the sine
 * of its angle there from lineEnd (fastAtan2 directions), which is not exact:
 * sin 180 degrees is not 0 in floating point, so with `extendLine` and a
 * `tolerance` of 0 a point exactly on the line behind lineStart is missed
 * (on the line ahead of lineStart it is found). Consecutive qualifying
 * points around the start crossing count as that one crossing. Only the
 * low byte of `extendLine` is read (a 32-bit 256 is false). A negative
 * `tolerance` admits no point. Among candidates at equal distance, the
 * lower index wins.
 * @return 1 with `*result` filled when two crossings are found (1, 1, i, j)
 *         or none at all (0, 0, -1, -1); 0 with `*result` filled when exactly
 *         one is found (1, 0, i, -1 near the start or 0, 1, -1, j near the
 *         end); 0 with `*result` untouched when count <= 0, a pointer is null
 *         or anything inside fails. The padding bytes are never written. */
FALVORET_API FvBool LineContourIntersection(const FvPoint* points, int32_t count,
                                            FvPoint lineStart, FvPoint lineEnd, int32_t tolerance,
                                            FvBool extendLine, LineContourResult* result);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Record layouts are part of the binary interface. */
#if defined(__cplusplus)
static_assert(sizeof(FvBool) == 1, "FvBool is one byte");
static_assert(sizeof(FvPoint) == 8 && offsetof(FvPoint, y) == 4, "Point layout");
static_assert(sizeof(LineContourResult) == 12, "LineContourResult size");
static_assert(offsetof(LineContourResult, hasEndCrossing) == 1 &&
                  offsetof(LineContourResult, startCrossingIndex) == 4 &&
                  offsetof(LineContourResult, endCrossingIndex) == 8,
              "LineContourResult layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(FvBool) == 1, "FvBool is one byte");
_Static_assert(sizeof(Point) == 8 && offsetof(Point, y) == 4, "Point layout");
_Static_assert(sizeof(LineContourResult) == 12, "LineContourResult size");
_Static_assert(offsetof(LineContourResult, hasEndCrossing) == 1 &&
                   offsetof(LineContourResult, startCrossingIndex) == 4 &&
                   offsetof(LineContourResult, endCrossingIndex) == 8,
               "LineContourResult layout");
#else
/* C99: a negative array size stops the build if a layout is wrong. */
typedef char FvCheckBoolSize[sizeof(FvBool) == 1 ? 1 : -1];
typedef char FvCheckPointLayout[(sizeof(Point) == 8 && offsetof(Point, y) == 4) ? 1 : -1];
typedef char FvCheckResultLayout[(sizeof(LineContourResult) == 12 &&
                                  offsetof(LineContourResult, hasEndCrossing) == 1 &&
                                  offsetof(LineContourResult, startCrossingIndex) == 4 &&
                                  offsetof(LineContourResult, endCrossingIndex) == 8)
                                     ? 1
                                     : -1];
#endif

#endif /* FALVORET_H */
