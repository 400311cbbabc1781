#include "raster/runs/strategy.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "boundary/point_primitives.hpp"
#include "raster/strategy_choice.hpp"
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

uint64_t PeakBytes(uint64_t steps, uint64_t rows, uint64_t count) {
    // Steps of a trace of int32 points stay below 2^63; beyond 2^58 no
    // machine has the memory, and the sum below would wrap.
    if (steps > (uint64_t{1} << 58)) return UINT64_MAX;
    return 3 * steps * 8 + rows * 64 + count * 24;
}

bool Preferred(const Point* points, int32_t count, const RebuildParameters& p) {
    if (!Handles(p) || count <= 0) return false;
    return RunsAreBetter(PredictCosts(MeasureTrace(points, count, p), p));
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
