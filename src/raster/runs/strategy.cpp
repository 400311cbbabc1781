#include "raster/runs/strategy.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "boundary/point_primitives.hpp"
#include "raster/runs/draw.hpp"
#include "raster/runs/follow.hpp"
#include "raster/runs/run_mask.hpp"
#include "raster/runs/score.hpp"
#include "raster/runs/vote.hpp"

namespace falvoret {
namespace runs {

bool Handles(const RebuildParameters& p) {
    const bool trace = p.trace.AntiAliased() && (p.trace.Filled() || p.trace.OnePixel());
    const bool filledScore = p.score.CountedByScanLines();
    const bool outlineScore = p.score.OnePixel() && p.score.AntiAliased();
    return trace && p.KnownMedian() && (filledScore || outlineScore);
}

uint64_t TraceSteps(const Point* points, int32_t count) {
    uint64_t steps = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Point a = points[i], b = points[i + 1 == count ? 0 : i + 1];
        const int64_t dx = std::llabs(int64_t{b.x} - a.x), dy = std::llabs(int64_t{b.y} - a.y);
        steps += uint64_t(std::max(dx, dy)) + 1;
    }
    return steps + 1;
}

namespace {

// The canvas strategy's cost grows with the frame's area, this one's with
// the trace's steps plus the frame's rows. Measured side by side
// (runs_rebuild_bench, Crossover) against the canvas strategy with its own
// vote and follow: wobbly ellipses break even at about 600 to 800 box
// pixels per step (0.65x at 450, 1.1 to 1.3x at 920, 4 to 5x at 1850), and
// a grid of specks on threads is 3 to 6 times slower here at 42 pixels per
// step, so the runs strategy is taken only above this ratio (and when a
// canvas cannot be had at all).
constexpr uint64_t kAreaPerStepFilled = 768;
constexpr uint64_t kAreaPerStepOutline = 768;

// Bytes this strategy may hold at its peak: the side writes by row (8 bytes
// each, at most 3 a step), the fill spans, two masks and the row index.
uint64_t PeakBytes(uint64_t steps, uint64_t rows, uint64_t count) {
    // Steps of a trace of int32 points stay below 2^63; beyond 2^58 no
    // machine has the memory, and the sum below would wrap.
    if (steps > (uint64_t{1} << 58)) return UINT64_MAX;
    return 3 * steps * 8 + rows * 64 + count * 24;
}

}  // namespace

bool Preferred(const Point* points, int32_t count, const RebuildParameters& p) {
    if (!Handles(p) || count <= 0) return false;
    const BoundingBox box = GetPointsBoundingBox(points, count);
    const uint64_t width = uint64_t(int64_t{box.maxX} - box.minX) + 1 + 2 * uint64_t(p.margin);
    const uint64_t height = uint64_t(int64_t{box.maxY} - box.minY) + 1 + 2 * uint64_t(p.margin);
    const uint64_t steps = TraceSteps(points, count) + height;
    const uint64_t perStep = p.trace.Filled() ? kAreaPerStepFilled : kAreaPerStepOutline;
    // In doubles: both sides may pass 2^64 for boxes and traces that are
    // refused anyway; only their order matters here.
    return double(width) * double(height) > double(perStep) * double(steps);
}

FoundContours FindContours(const Point* points, int32_t count, const RebuildParameters& p) {
    FoundContours found{FrameAround(GetPointsBoundingBox(points, count), p.margin), {}};
    const Frame& f = found.frame;
    EnsureMemoryFor(PeakBytes(TraceSteps(points, count), uint64_t(f.height), uint64_t(count)));
    RunMask mask = DrawCut(ShiftIntoFrame(points, count, f), f.width, f.height, p.trace.Filled());
    if (p.Smoothed()) mask = VoteFiveOfNine(mask);
    found.contours = FollowOuterBorders(mask);
    return found;
}

void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& p) {
    const FoundContours found = FindContours(points, count, p);
    Scorer scorer(found, p.score);
    WriteChosen(found, ChooseContour(found, p, scorer), outPoints, outCount);
}

}  // namespace runs
}  // namespace falvoret
