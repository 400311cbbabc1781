/* The C side of the Java call-overhead benchmark: each function calls one
 * export `reps` times on the caller's small input, as a C host would (its
 * own buffers, reused), and returns the elapsed nanoseconds. Java calls each
 * once per round, so the C figure costs one JNA call per `reps` exports. */
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include "falvoret.h"

static volatile int64_t sink;

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

#define FV_BENCH_API __attribute__((visibility("default")))

FV_BENCH_API int64_t FvBenchContourArea(const FvPoint* points, int32_t count, int64_t reps) {
    int64_t start = now_ns(), total = 0;
    for (int64_t i = 0; i < reps; ++i) {
        int32_t area = 0;
        total += ContourArea(points, count, &area) + area;
    }
    sink = total;
    return now_ns() - start;
}

FV_BENCH_API int64_t FvBenchAngle(FvPoint vertex, FvPoint end1, FvPoint end2, int64_t reps) {
    int64_t start = now_ns();
    double total = 0;
    for (int64_t i = 0; i < reps; ++i) {
        double angle = 0;
        total += AngleBetweenTwoLine(vertex, end1, end2, &angle) + angle;
    }
    sink = (int64_t)total;
    return now_ns() - start;
}

FV_BENCH_API int64_t FvBenchRotationMat(FvPoint center, FvPoint from, FvPoint to, int64_t reps) {
    int64_t start = now_ns();
    double total = 0;
    for (int64_t i = 0; i < reps; ++i) {
        double matrix[6];
        total += GetRotationTransMat(center, from, to, matrix) + matrix[0];
    }
    sink = (int64_t)total;
    return now_ns() - start;
}

FV_BENCH_API int64_t FvBenchRotatePoints(const FvPoint* points, int32_t count, int64_t reps) {
    FvPoint* out = malloc(sizeof *out * (size_t)count);
    if (out == NULL) return -1;
    const FvPoint center = {5, 5};
    int64_t start = now_ns(), total = 0;
    for (int64_t i = 0; i < reps; ++i) total += RotatePoints(center, 30.0, count, points, out) + out[0].x;
    int64_t elapsed = now_ns() - start;
    sink = total;
    free(out);
    return elapsed;
}

FV_BENCH_API int64_t FvBenchIntersection(const FvPoint* points, int32_t count, FvPoint from, FvPoint to,
                                         int64_t reps) {
    int64_t start = now_ns(), total = 0;
    for (int64_t i = 0; i < reps; ++i) {
        LineContourResult result;
        total += LineContourIntersection(points, count, from, to, 1, 0, &result) + result.startCrossingIndex;
    }
    sink = total;
    return now_ns() - start;
}

/* The rebuild into the host's own buffer, sized once by the header's bound. */
FV_BENCH_API int64_t FvBenchRebuild(const FvPoint* points, int32_t count, int64_t reps) {
    const uint64_t room = FalvoretRebuildOutlineBound(points, count, FALVORET_POINT_BY_POINT_MARGIN);
    FvPoint* out = malloc(sizeof *out * (size_t)room);
    if (out == NULL) return -1;
    int64_t start = now_ns(), total = 0;
    for (int64_t i = 0; i < reps; ++i) {
        int32_t n = 0;
        total += GetContourPointByPoint(points, count, out, &n) + n;
    }
    int64_t elapsed = now_ns() - start;
    sink = total;
    free(out);
    return elapsed;
}
