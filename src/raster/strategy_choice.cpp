#include "raster/strategy_choice.hpp"

#include <algorithm>
#include <cmath>

#include "boundary/point_primitives.hpp"
#include "raster/runs/strategy.hpp"

namespace falvoret {
namespace {

// Milliseconds per unit of each figure and per call (see PredictCosts),
// fitted to the families benchmark and then nudged where a family sat on
// the wrong side of the choice.
struct Rates {
    double smallPixel, largePixel, step, row, point, call, merge;
};
// The canvas strategy: its pixels (zeroing, the cut, the border scan), at
// a higher rate beyond kCachedPixels; the drawing of its steps, its rows,
// the trace's sides.
constexpr Rates kFilledCanvas{7.42e-8, 1.99e-7, 1.37e-5, 4.13e-5, 1.31e-4, 0.0, 0.0};
constexpr Rates kOutlineCanvas{3.81e-8, 2.02e-7, 1.15e-5, 4.3e-5, 1.05e-5, 0.001, 0.0};
// The runs strategy: its steps (the writes and their runs), its rows, the
// trace's sides, and each row's writes put in column order: a log factor
// in the steps a row holds. No term in the frame's pixels.
constexpr Rates kFilledRuns{0.0, 0.0, 3.27e-5, 5.5e-5, 2.15e-4, 0.202, 1.93e-6};
constexpr Rates kOutlineRuns{0.0, 0.0, 3.86e-5, 3.0e-5, 1.25e-4, 0.0469, 1.0e-6};
// A canvas beyond this many pixels no longer stays in the processor's
// last cache between its passes.
constexpr double kCachedPixels = 16e6;

double Predict(const Rates& r, const TraceFigures& f) {
    const double merge = f.steps * std::log2(1 + f.steps / f.rows);
    return r.smallPixel * std::min(f.boxPixels, kCachedPixels) +
           r.largePixel * std::max(f.boxPixels - kCachedPixels, 0.0) + r.step * f.steps + r.row * f.rows +
           r.point * f.points + r.call + r.merge * merge;
}

// The runs on their records against the canvas: faster, or a quarter of
// the memory at most 1.15 times slower.
bool RecordsAreBetter(const StrategyCosts& c) {
    if (c.runsMs < c.canvasMs) return true;
    return c.runsBytes * 4 < c.canvasBytes && c.runsMs <= 1.15 * c.canvasMs;
}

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
    // band around the old crossover), in milliseconds. The slivers, tall
    // and wide, part the cost of a row from those of the pixels and steps.
    const bool filled = params.trace.Filled();
    StrategyCosts c{};
    c.canvasMs = Predict(filled ? kFilledCanvas : kOutlineCanvas, f);
    c.runsMs = Predict(filled ? kFilledRuns : kOutlineRuns, f);
    // The working canvas with its one-pixel frame; the runs strategy's
    // own bound (what it asks the memory budget for).
    c.canvasBytes = f.boxPixels + 2 * f.rows;
    c.runsBytes = f.runsBytes;
    // Where a canvas would be taken, the runs take its bytes too when those
    // are few: a frame of at most 16 M pixels, within the processor's cache
    // (the contours, held by either store, are not counted). Beyond that
    // the records keep up with a canvas, and a fresh block of bytes costs
    // page faults that a canvas's huge pages spare it.
    const bool fewBytes = f.boxPixels <= kCachedPixels;
    c.runsOnBytes = !RecordsAreBetter(c) && fewBytes;
    if (c.runsOnBytes) {
        c.runsMs = c.canvasMs;
        c.runsBytes = c.canvasBytes;
    }
    return c;
}

bool RunsAreBetter(const StrategyCosts& c) {
    // On bytes the runs are the canvas by another road.
    return !c.runsOnBytes && RecordsAreBetter(c);
}

}  // namespace falvoret
