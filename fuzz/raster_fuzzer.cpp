// Fuzzes the raster exports: ContourArea and the three outline rebuilds.
//
// Input layout: one byte picks the export and the call's shape, one the box
// class, then a base point and the points. Most boxes are small so that runs
// spend their time in the drawing and tracing, not in zeroing canvases; one
// class in sixteen is huge or overflows int32 to reach the refusals.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "fuzz_support.hpp"
#include "raster/canvas/draw.hpp"
#include "raster/canvas/strategy.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/strategy.hpp"
#include "support/pattern.hpp"
#include "support/portable_library.hpp"

using namespace falvoret_fuzz;
using falvoret_test::FillPattern;
using falvoret_test::HoldsPattern;

namespace {

struct Box64 {
    int64_t minX, maxX, minY, maxY;
};

Box64 BoxOf(const std::vector<Point>& points, int32_t count) {
    Box64 box{points[0].x, points[0].x, points[0].y, points[0].y};
    for (int32_t i = 1; i < count; ++i) {
        box.minX = std::min<int64_t>(box.minX, points[i].x);
        box.maxX = std::max<int64_t>(box.maxX, points[i].x);
        box.minY = std::min<int64_t>(box.minY, points[i].y);
        box.maxY = std::max<int64_t>(box.maxY, points[i].y);
    }
    return box;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The widened box when it fits in int32, as the library must compute it.
bool WidenedBox(const Box64& box, int32_t margin, Box64* out) {
    *out = Box64{box.minX - margin, box.maxX + margin, box.minY - margin, box.maxY + margin};
    const int64_t width = out->maxX - out->minX + 1;
    const int64_t height = out->maxY - out->minY + 1;
    return FitsInt32(out->minX) && FitsInt32(out->maxX) && FitsInt32(out->minY) &&
           FitsInt32(out->maxY) && FitsInt32(width) && FitsInt32(height);
}

using RebuildFn = FvBool (*)(const Point*, int32_t, Point*, int32_t*);

struct Rebuild {
    RebuildFn fn;
    int32_t margin;
    const falvoret::RebuildParameters* settings;
};

const Rebuild kRebuilds[] = {
    {GetContourPointByPoint, FALVORET_POINT_BY_POINT_MARGIN, &falvoret::kPointByPointSettings},
    {GetContourWithLineAA, FALVORET_LINE_AA_MARGIN, &falvoret::kLineAASettings},
    {GetContourPointByPointEliminateSelfCross, FALVORET_ELIMINATE_SELF_CROSS_MARGIN,
     &falvoret::kEliminateSelfCrossSettings},
};

// No machine this runs on gives a canvas of 2^36 bytes (64 GiB) and more:
// such boxes cannot be drawn on canvases, only by the runs strategy.
constexpr int64_t kSurelyRefused = int64_t{1} << 36;

// Traces with more side steps, or boxes with more rows, than these take too
// long to rebuild in a fuzzing run.
constexpr uint64_t kMostStepsChecked = uint64_t{1} << 22;
constexpr int64_t kMostRowsChecked = int64_t{1} << 23;

// Room for any outline of a huge box: every boundary pixel of the rebuilt
// mask lies within a few pixels of a side, a few per side step.
uint64_t HugeBoxOutlineRoom(uint64_t steps) { return 64 * steps + 64; }

// The header's bound on a traced outer boundary for the widened box.
int64_t OutlineCapacity(const Box64& widened) {
    return int64_t(FalvoretCanvasOutlineBound(uint64_t(widened.maxX - widened.minX + 1),
                                              uint64_t(widened.maxY - widened.minY + 1)));
}

void CheckArea(const std::vector<Point>& points, int32_t count, bool nullPoints, bool nullArea) {
    int32_t area;
    FillPattern(&area);
    const FvBool ok = ContourArea(nullPoints ? nullptr : points.data(), count,
                                  nullArea ? nullptr : &area);
    FUZZ_CHECK(ok == 0 || ok == 1);
    if (count <= 0 || nullPoints || nullArea) {
        FUZZ_CHECK(ok == 0);
    }
    const bool callable = count > 0 && !nullPoints && !nullArea;
    const Box64 box = callable ? BoxOf(points, count) : Box64{};
    const int64_t width = box.maxX - box.minX + 1, height = box.maxY - box.minY + 1;
    if (ok == 0) {
        FUZZ_CHECK(HoldsPattern(&area));
        // Counted without a canvas: an area that must fit in int32 (the box
        // holds no more pixels) is always answered.
        if (callable) {
            FUZZ_CHECK(width > INT32_MAX || height > INT32_MAX || width * height > INT32_MAX);
        }
        return;
    }
    const int64_t pixels = width * height;
    // Every row and column of the box holds a pixel of a side; never more
    // than the box.
    FUZZ_CHECK(area >= std::max(width, height) && area <= pixels);
    if (box.minX == box.maxX && box.minY == box.maxY) FUZZ_CHECK(area == 1);
    // The count without a canvas against the dependency's fill on one.
    if (pixels <= (int64_t{1} << 22)) {
        std::vector<std::vector<cv::Point>> polygon(1);
        for (int32_t i = 0; i < count; ++i) {
            polygon[0].emplace_back(int(points[size_t(i)].x - box.minX), int(points[size_t(i)].y - box.minY));
        }
        cv::Mat canvas = cv::Mat::zeros(int(height), int(width), CV_8UC1);
        cv::drawContours(canvas, polygon, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        FUZZ_CHECK(area == cv::countNonZero(canvas));
    }
}

// The working canvas's drawing of the trace against the dependency's own.
void CheckTraceDrawing(const falvoret::RebuildParameters& settings, const std::vector<Point>& points,
                       int32_t count, const Box64& widened) {
    const int width = int(widened.maxX - widened.minX + 1), height = int(widened.maxY - widened.minY + 1);
    std::vector<std::vector<cv::Point>> polygon(1);
    for (int32_t i = 0; i < count; ++i) {
        polygon[0].emplace_back(int(points[size_t(i)].x - widened.minX), int(points[size_t(i)].y - widened.minY));
    }
    cv::Mat expected = cv::Mat::zeros(height, width, CV_8UC1), drawn = expected.clone();
    cv::drawContours(expected, polygon, 0, cv::Scalar(255), settings.trace.thickness, settings.trace.lineType);
    falvoret::canvas::DrawTrace(drawn, polygon[0], settings.trace);
    FUZZ_CHECK(cv::countNonZero(expected != drawn) == 0);
}

// Points past the reported outline that must stay untouched.
constexpr size_t kGuard = 64;

// A box no canvas can hold: either refused with nothing written, or
// answered (by the runs strategy) with a sound outline and nothing
// written past it. The room comes from an address-space reservation whose
// pages cost nothing until written; fresh pages read as zero.
void CheckHugeRebuild(const Rebuild& rebuild, const std::vector<Point>& points, int32_t count,
                      const Box64& widened) {
    const uint64_t steps = falvoret::TraceSteps(points.data(), count);
    if (steps > kMostStepsChecked || widened.maxY - widened.minY >= kMostRowsChecked) return;
    const size_t room = size_t(HugeBoxOutlineRoom(steps));
    const size_t bytes = (room + kGuard) * sizeof(Point);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
    if (block == MAP_FAILED) return;
    Point* out = static_cast<Point*>(block);
    int32_t outCount;
    FillPattern(&outCount);
    const FvBool ok = rebuild.fn(points.data(), count, out, &outCount);
    FUZZ_CHECK(ok == 0 || ok == 1);
    const size_t n = HoldsPattern(&outCount) ? 0 : size_t(outCount);
    if (ok == 0) FUZZ_CHECK(n == 0);
    FUZZ_CHECK(n <= room);
    for (size_t k = n; k < std::min(room + kGuard, n + kGuard); ++k) {
        FUZZ_CHECK(out[k].x == 0 && out[k].y == 0);
    }
    for (size_t k = 0; k < n; ++k) {
        const Point p = out[k], q = out[(k + 1) % n];
        FUZZ_CHECK(p.x >= widened.minX && p.x <= widened.maxX);
        FUZZ_CHECK(p.y >= widened.minY && p.y <= widened.maxY);
        if (n > 1) FUZZ_CHECK(std::max(std::abs(int64_t{q.x} - p.x), std::abs(int64_t{q.y} - p.y)) == 1);
    }
    munmap(block, bytes);
}

// The two strategies, called directly (the runs with their mask kept each
// way), give the same answer bit for bit.
void CheckBothStrategies(const Rebuild& rebuild, const std::vector<Point>& points, int32_t count,
                    size_t room) {
    if (!falvoret::runs::Handles(*rebuild.settings)) return;
    std::vector<Point> onCanvas(room + kGuard);
    FillPattern(onCanvas.data(), onCanvas.size());
    int32_t canvasCount;
    FillPattern(&canvasCount);
    falvoret::canvas::RebuildOuterContour(points.data(), count, onCanvas.data(), &canvasCount, *rebuild.settings);
    for (const auto store : {falvoret::runs::MaskStore::Runs, falvoret::runs::MaskStore::Bytes}) {
        std::vector<Point> onRuns(room + kGuard);
        FillPattern(onRuns.data(), onRuns.size());
        int32_t runsCount;
        FillPattern(&runsCount);
        falvoret::runs::RebuildOuterContour(points.data(), count, onRuns.data(), &runsCount, *rebuild.settings,
                                            store);
        FUZZ_CHECK(std::memcmp(&canvasCount, &runsCount, sizeof canvasCount) == 0);
        FUZZ_CHECK(std::memcmp(onCanvas.data(), onRuns.data(), onCanvas.size() * sizeof(Point)) == 0);
    }
}

void CheckRebuild(const Rebuild& rebuild, const std::vector<Point>& points, int32_t count,
                  bool nullPoints, bool nullOutPoints, bool nullOutCount, bool inPlace) {
    Box64 widened{};
    const bool callable = count > 0 && !nullPoints && !nullOutPoints && !nullOutCount;
    const bool fits =
        count > 0 && !nullPoints && WidenedBox(BoxOf(points, count), rebuild.margin, &widened);
    const int64_t pixels =
        fits ? (widened.maxX - widened.minX + 1) * (widened.maxY - widened.minY + 1) : 0;

    if (callable && fits && pixels >= kSurelyRefused) {
        CheckHugeRebuild(rebuild, points, count, widened);
        return;
    }
    if (!callable || !fits) {
        // Must be refused: nothing written into a small patterned buffer
        // (an over-long write into it is caught as a heap overflow).
        std::vector<Point> out(points.size() + kGuard);
        FillPattern(out.data(), out.size());
        if (inPlace) std::memcpy(out.data(), points.data(), points.size() * sizeof(Point));
        const std::vector<Point> before = out;
        int32_t outCount;
        FillPattern(&outCount);
        const Point* input = nullPoints ? nullptr : (inPlace ? out.data() : points.data());
        const FvBool ok = rebuild.fn(input, count, nullOutPoints ? nullptr : out.data(),
                                     nullOutCount ? nullptr : &outCount);
        FUZZ_CHECK(ok == 0);
        FUZZ_CHECK(HoldsPattern(&outCount));
        FUZZ_CHECK(std::memcmp(out.data(), before.data(), out.size() * sizeof(Point)) == 0);
        return;
    }
    if (pixels > (int64_t{1} << 22)) return;  // no class makes these; too costly to check

    // First into scratch space with room for any outline the canvas allows,
    // to learn the outline's length.
    static std::vector<Point> scratch;
    const size_t room = size_t(OutlineCapacity(widened));
    if (scratch.size() < room) scratch.resize(room);
    int32_t probeCount;
    FillPattern(&probeCount);
    FUZZ_CHECK(rebuild.fn(points.data(), count, scratch.data(), &probeCount) == 1);
    const bool found = !HoldsPattern(&probeCount);
    const size_t n = found ? size_t(probeCount) : 0;
    if (found) {
        FUZZ_CHECK(probeCount >= 1 && n <= room);
        // The header's bound for the trace, which hosts size from.
        FUZZ_CHECK(n <= FalvoretRebuildOutlineBound(points.data(), count, rebuild.margin));
    }
    CheckBothStrategies(rebuild, points, count, n);
    CheckTraceDrawing(*rebuild.settings, points, count, widened);

    // Then again into a buffer of exactly that length plus a guard band,
    // in place when asked: the same answer, nothing past it written.
    std::vector<Point> out(std::max(n, points.size()) + kGuard);
    FillPattern(out.data(), out.size());
    if (inPlace) std::memcpy(out.data(), points.data(), points.size() * sizeof(Point));
    const std::vector<Point> before = out;
    int32_t outCount;
    FillPattern(&outCount);
    FUZZ_CHECK(rebuild.fn(inPlace ? out.data() : points.data(), count, out.data(), &outCount) == 1);
    if (!found) {
        // No outline: neither output touched.
        FUZZ_CHECK(HoldsPattern(&outCount));
        FUZZ_CHECK(std::memcmp(out.data(), before.data(), out.size() * sizeof(Point)) == 0);
        return;
    }
    FUZZ_CHECK(outCount == probeCount);
    FUZZ_CHECK(std::memcmp(out.data(), scratch.data(), n * sizeof(Point)) == 0);
    FUZZ_CHECK(std::memcmp(out.data() + n, before.data() + n, (out.size() - n) * sizeof(Point)) == 0);
    for (size_t k = 0; k < n; ++k) {
        const Point p = out[k];
        FUZZ_CHECK(p.x >= widened.minX && p.x <= widened.maxX);
        FUZZ_CHECK(p.y >= widened.minY && p.y <= widened.maxY);
        if (n > 1) {
            const Point q = out[(k + 1) % n];
            const int64_t dx = std::abs(int64_t{q.x} - p.x);
            const int64_t dy = std::abs(int64_t{q.y} - p.y);
            FUZZ_CHECK(std::max(dx, dy) == 1);  // 8-neighbours, never the same pixel
        }
    }
}

}  // namespace

// The library without OpenCV writes the same bytes as the library for the
// same call: result, outputs preset to a pattern, and a guard band. Boxes of
// more than 2^22 pixels take the runs strategy in both (the same code),
// and rebuilds whose bound exceeds 2^18 points are left to the other checks.
void CheckBothVariants(int which, const std::vector<Point>& points, int32_t count, bool nullPoints,
                       bool nullOut, bool nullOutCount) {
    using falvoret_test::AppendBytes;
    using falvoret_test::CallRecord;
    using falvoret_test::Exports;
    const Point* input = nullPoints ? nullptr : points.data();
    if (which == 0) {
        FUZZ_CHECK(falvoret_test::SameInBoth([&](const Exports& e) {
            int32_t area;
            FillPattern(&area);
            CallRecord r{e.contourArea(input, count, nullOut ? nullptr : &area), {}};
            AppendBytes(r.bytes, &area, 1);
            return r;
        }));
        return;
    }
    const Rebuild& rebuild = kRebuilds[which - 1];
    uint64_t room = points.size() + kGuard;
    if (count > 0 && !nullPoints) {
        const Box64 box = BoxOf(points, count);
        const int64_t width = box.maxX - box.minX + 1, height = box.maxY - box.minY + 1;
        // Each side first: the product of two sides of 2^32 does not fit in 64 bits.
        if (width > (int64_t{1} << 22) || height > (int64_t{1} << 22) ||
            width * height > (int64_t{1} << 22)) {
            return;
        }
        const uint64_t bound = FalvoretRebuildOutlineBound(points.data(), count, rebuild.margin);
        if (bound > (uint64_t{1} << 18)) return;
        room = std::max(room, bound + kGuard);
    }
    FUZZ_CHECK(falvoret_test::SameInBoth([&](const Exports& e) {
        const auto fn = which == 1   ? e.getContourPointByPoint
                        : which == 2 ? e.getContourWithLineAA
                                     : e.getContourPointByPointEliminateSelfCross;
        std::vector<Point> out(room);
        FillPattern(out.data(), out.size());
        int32_t n;
        FillPattern(&n);
        CallRecord r{fn(input, count, nullOut ? nullptr : out.data(), nullOutCount ? nullptr : &n), {}};
        AppendBytes(r.bytes, &n, 1);
        AppendBytes(r.bytes, out.data(), out.size());
        return r;
    }));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint8_t shape = in.Byte();
    const uint8_t boxClass = in.Byte() % 16;
    const uint8_t nulls = in.Byte();

    std::vector<Point> points;
    if (boxClass < 14) {
        // A small box anywhere, edges of int32 included.
        const Point base = in.AnyPoint();
        const int span = boxClass < 12 ? 48 : 400;
        const size_t n = 1 + in.Byte() % 64 + (boxClass >= 12 ? in.Byte() : 0);
        for (size_t i = 0; i < n && (i == 0 || in.Remaining() > 0); ++i) {
            const int dx = span <= 48 ? int(int8_t(in.Byte())) % span
                                      : int(int16_t(in.Raw<uint16_t>())) % span;
            const int dy = span <= 48 ? int(int8_t(in.Byte())) % span
                                      : int(int16_t(in.Raw<uint16_t>())) % span;
            points.push_back(Point{ClampToInt32(int64_t{base.x} + dx),
                                   ClampToInt32(int64_t{base.y} + dy)});
        }
    } else {
        // Huge or overflowing boxes: at least one point per corner region,
        // both sides at least 2^20 apart, so that the canvas cannot be had.
        const size_t n = 2 + in.Byte() % 8;
        for (size_t i = 0; i < n; ++i) points.push_back(in.AnyPoint());
        points[0] = Point{ClampToInt32(int64_t{points[0].x} - (1 << 21)),
                          ClampToInt32(int64_t{points[0].y} - (1 << 21))};
        points[1] = Point{ClampToInt32(int64_t{points[0].x} + (int64_t{1} << 21) +
                                       (in.Byte() & 1 ? int64_t{INT32_MAX} : 0)),
                          ClampToInt32(int64_t{points[0].y} + (int64_t{1} << 21))};
    }
    const int32_t count = ChooseCount(in, int32_t(points.size()));

    const bool nullPoints = (nulls & 0x0f) == 0x0f;
    const bool nullOut = (nulls & 0xf0) == 0xf0;
    const bool nullOutCount = (nulls & 0xf0) == 0xe0;
    const bool inPlace = (shape & 0x80) != 0;

    const int which = shape % 4;
    if (which == 0) {
        // The area is counted row by row, some 20 ns a row: a box of more
        // than 2^25 rows takes seconds, past the time allowed an input (the
        // extreme-input tests hold such boxes).
        if (count > 0 && !nullPoints) {
            const Box64 box = BoxOf(points, count);
            if (box.maxY - box.minY >= (int64_t{1} << 25)) return 0;
        }
        CheckArea(points, count, nullPoints, nullOut);
    } else {
        CheckRebuild(kRebuilds[which - 1], points, count, nullPoints, nullOut, nullOutCount,
                     inPlace && !nullPoints);
    }
    CheckBothVariants(which, points, count, nullPoints, nullOut, nullOutCount);
    return 0;
}
