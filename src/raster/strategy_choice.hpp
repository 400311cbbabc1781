// Which of the two rebuild strategies a trace is cheaper on: the canvas
// strategy (canvases of the whole frame) or the runs strategy, by a cost
// model of each fitted to measurements of both over families of traces
// (families_bench).
#pragma once

#include <cstdint>

#include "falvoret.h"
#include "raster/rebuild_parameters.hpp"

namespace falvoret {

// What the two strategies' costs go by, known before either runs.
struct TraceFigures {
    double boxPixels;  // the working canvas, margin included
    double rows;       // its height
    double steps;      // pixels the trace's sides step through (TraceSteps)
    double crossings;  // rows the sides cross, summed over the sides
    double points;
    double runsBytes;  // the runs strategy's peak on its records (runs::PeakBytes)
};
TraceFigures MeasureTrace(const Point* points, int32_t count, const RebuildParameters& params);

// Each strategy's expected time (milliseconds on the machine the constants
// were measured on; only their ratio matters) and peak memory in bytes.
// The runs strategy keeps its mask as bytes (runsOnBytes) where a canvas
// would be chosen over its records and the frame is small:
// at most 16 M pixels. Its time and memory are then taken as the canvas's.
struct StrategyCosts {
    double canvasMs, runsMs;
    double canvasBytes, runsBytes;
    bool runsOnBytes;
};
StrategyCosts PredictCosts(const TraceFigures& figures, const RebuildParameters& params);

// How a rebuild is made: on a canvas, or by the runs on their records or
// on bytes. The bytes are taken wherever they would be kept (runsOnBytes):
// on those small frames they hold what a canvas would, and our drawing and
// fill on them are as fast as OpenCV's or faster. Elsewhere the records are
// taken when they are expected to be faster, or when they need less than a
// quarter of the canvas's memory and are expected to be at most 1.15 times
// slower.
enum class Route { Canvas, RunsOnRecords, RunsOnBytes };
Route ChooseRoute(const StrategyCosts& costs);

}  // namespace falvoret
