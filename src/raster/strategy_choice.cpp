#include "raster/strategy_choice.hpp"

#include <algorithm>
#include <cmath>

#include "boundary/point_primitives.hpp"
#include "raster/runs/strategy.hpp"

namespace falvoret {
namespace {

// Milliseconds per unit of each figure and per call (see PredictCosts),
// chosen to put each family on the faster side (or the side of less
// memory) rather than to predict times closely.
constexpr double kFilledCanvasPerPixel = 1.2e-7, kFilledCanvasPerStep = 4.1e-6;
constexpr double kFilledCanvasPerRow = 8.3e-5, kFilledCanvasPerCall = 0.0225;
constexpr double kFilledRunsPerStep = 2.6e-5, kFilledRunsPerRow = 7.9e-5;
constexpr double kFilledRunsPerMerge = 2.7e-7, kFilledRunsPerCall = 1.06;
constexpr double kOutlineCanvasPerPixel = 2.2e-7, kOutlineCanvasPerStep = 2.8e-5;
constexpr double kOutlineCanvasPerRow = 1.9e-3, kOutlineCanvasPerCall = 0.0016;
constexpr double kOutlineRunsPerStep = 1.9e-4, kOutlineRunsPerRow = 2.5e-3;
constexpr double kOutlineRunsPerMerge = 3.8e-9, kOutlineRunsPerCall = 0.0018;

}  // namespace

TraceFigures MeasureTrace(const Point* points, int32_t count, const RebuildParameters& params) {
    const BoundingBox box = GetPointsBoundingBox(points, count);
    // In doubles: boxes and traces that are refused anyway may pass 2^64.
    const double width = double(int64_t{box.maxX} - box.minX) + 1 + 2.0 * params.margin;
    const double height = double(int64_t{box.maxY} - box.minY) + 1 + 2.0 * params.margin;
    const uint64_t runsBytes = runs::PeakBytes(points, count, uint64_t(height), params.trace.Filled());
    return TraceFigures{width * height, height, double(TraceSteps(points, count)), double(count), double(runsBytes)};
}

StrategyCosts PredictCosts(const TraceFigures& f, const RebuildParameters& params) {
    // Fitted to families_bench (specks and rings at every pitch, scribbles,
    // combs, stars, detail with a thread, hand-trace loops, slivers and the
    // band around the old crossover), in milliseconds. The canvas costs its
    // pixels (zeroing, the cut, the border scan), its rows and the drawing
    // of the trace's steps; the runs strategy costs its rows and its
    // steps, and each row's writes put in column order: a log factor in the
    // steps a row holds.
    const bool filled = params.trace.Filled();
    const double perRow = f.steps / f.rows;
    const double merge = f.steps * std::log2(1 + perRow);
    StrategyCosts c{};
    if (filled) {
        c.canvasMs = kFilledCanvasPerPixel * f.boxPixels + kFilledCanvasPerStep * f.steps +
                     kFilledCanvasPerRow * f.rows + kFilledCanvasPerCall;
        c.runsMs = kFilledRunsPerStep * f.steps + kFilledRunsPerRow * f.rows +
                   kFilledRunsPerMerge * merge + kFilledRunsPerCall;
    } else {
        c.canvasMs = kOutlineCanvasPerPixel * f.boxPixels + kOutlineCanvasPerStep * f.steps +
                     kOutlineCanvasPerRow * f.rows + kOutlineCanvasPerCall;
        c.runsMs = kOutlineRunsPerStep * f.steps + kOutlineRunsPerRow * f.rows +
                   kOutlineRunsPerMerge * merge + kOutlineRunsPerCall;
    }
    // The working canvas with its one-pixel frame; the runs strategy's
    // own bound (what it asks the memory budget for).
    c.canvasBytes = f.boxPixels + 2 * f.rows;
    c.runsBytes = f.runsBytes;
    return c;
}

bool RunsAreBetter(const StrategyCosts& c) {
    if (c.runsMs < c.canvasMs) return true;
    return c.runsBytes * 4 < c.canvasBytes && c.runsMs <= 1.15 * c.canvasMs;
}

}  // namespace falvoret
