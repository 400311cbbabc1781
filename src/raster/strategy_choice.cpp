#include "raster/strategy_choice.hpp"

#include <algorithm>
#include <cmath>

#include "boundary/point_primitives.hpp"
#include "raster/runs/draw.hpp"
#include "raster/runs/strategy.hpp"

namespace falvoret {
namespace {

// Milliseconds per unit of each figure and per call (see PredictCosts).
// The canvas's rates are fitted to the families benchmark; the runs' rates
// then to each family's measured runs / canvas ratio times the canvas's
// predicted time, so that what the choice compares is what was measured.
struct Rates {
    double smallPixel, largePixel, step, row, point, call, crossing, sortedCrossing;
};
// The canvas strategy: its pixels (zeroing, the cut, the border scan), at
// a higher rate beyond kCachedPixels; the drawing of its steps, its rows,
// the trace's sides.
constexpr Rates kFilledCanvas{7.42e-8, 1.99e-7, 1.37e-5, 4.13e-5, 1.31e-4, 0.0, 0.0, 0.0};
constexpr Rates kOutlineCanvas{3.81e-8, 2.02e-7, 1.15e-5, 4.3e-5, 1.05e-5, 0.001, 0.0, 0.0};
// The runs strategy with its writes held by row: its steps, its rows, the
// trace's sides, and the sides' row crossings: each is a stretch of writes
// in a row of its own (scattered over the rows' room as a side is walked)
// and a run to vote on and follow, and a row's stretches are put in column
// order (a log factor in the crossings a row holds). No term in the
// frame's pixels.
constexpr Rates kFilledRunsOnRows{0.0, 0.0, 1.68e-5, 0.0, 7.7e-5, 0.118, 2.55e-5, 4.13e-6};
constexpr Rates kOutlineRunsOnRows{0.0, 0.0, 1.7e-5, 2.64e-5, 5.12e-5, 0.0092, 0.0, 5.91e-6};
// The runs strategy drawing on a canvas of its own (runs::DrawsOnCanvas:
// traces dense in their frame), then cut into runs: a cost in the frame's
// pixels again, and in the crossings the fill sorts.
constexpr Rates kFilledRunsOnCanvas{4.27e-7, 4.27e-7, 2.3e-6, 1.44e-3, 0.0, 0.0, 1.56e-5, 0.0};
constexpr Rates kOutlineRunsOnCanvas{1.07e-6, 1.07e-6, 2.79e-6, 0.0, 0.0, 0.0, 1.08e-5, 0.0};
// A canvas beyond this many pixels no longer stays in the processor's
// last cache between its passes.
constexpr double kCachedPixels = 16e6;

double Predict(const Rates& r, const TraceFigures& f) {
    const double sortedCrossings = f.crossings * std::log2(1 + f.crossings / f.rows);
    return r.smallPixel * std::min(f.boxPixels, kCachedPixels) +
           r.largePixel * std::max(f.boxPixels - kCachedPixels, 0.0) + r.step * f.steps + r.row * f.rows +
           r.point * f.points + r.call + r.crossing * f.crossings + r.sortedCrossing * sortedCrossings;
}

const Rates& RunsRates(const TraceFigures& f, bool filled) {
    // The strategy's own test; figures past these bounds are refused anyway.
    const bool onCanvas = f.boxPixels < 0x1p62 && f.steps < 0x1p58 &&
                          runs::DrawsOnCanvas(uint64_t(f.boxPixels), uint64_t(f.steps));
    if (filled) return onCanvas ? kFilledRunsOnCanvas : kFilledRunsOnRows;
    return onCanvas ? kOutlineRunsOnCanvas : kOutlineRunsOnRows;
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
    const TraceWalk walk = WalkTrace(points, count);
    const uint64_t runsBytes = runs::PeakBytes(walk, count, uint64_t(height), params.trace.Filled());
    return TraceFigures{width * height, height, double(walk.steps), double(walk.rowCrossings), double(count),
                        double(runsBytes)};
}

StrategyCosts PredictCosts(const TraceFigures& f, const RebuildParameters& params) {
    // Fitted to families_bench (specks and rings at every pitch, scribbles,
    // combs, stars, detail with a thread, hand-trace loops, slivers and the
    // band around the old crossover), in milliseconds. The slivers, tall
    // and wide, part the cost of a row from those of the pixels and steps.
    const bool filled = params.trace.Filled();
    StrategyCosts c{};
    c.canvasMs = Predict(filled ? kFilledCanvas : kOutlineCanvas, f);
    c.runsMs = Predict(RunsRates(f, filled), f);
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

Route ChooseRoute(const StrategyCosts& c) {
    if (c.runsOnBytes) return Route::RunsOnBytes;
    return RecordsAreBetter(c) ? Route::RunsOnRecords : Route::Canvas;
}

}  // namespace falvoret
