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
    double points;
    double runsBytes;  // the runs strategy's peak on its records (runs::PeakBytes)
};
TraceFigures MeasureTrace(const Point* points, int32_t count, const RebuildParameters& params);

// Each strategy's expected time (milliseconds on the machine the constants
// were measured on; only their ratio matters) and peak memory in bytes.
// The runs strategy keeps its mask as bytes (runsOnBytes) where a canvas
// would be chosen over its records (RunsAreBetter) and the frame is small:
// at most 16 M pixels. Its time and memory are then taken as the canvas's.
struct StrategyCosts {
    double canvasMs, runsMs;
    double canvasBytes, runsBytes;
    bool runsOnBytes;
};
StrategyCosts PredictCosts(const TraceFigures& figures, const RebuildParameters& params);

// The runs strategy when it is expected to be faster, or when it needs
// less than a quarter of the canvas's memory and is expected to be at most
// 1.15 times slower.
bool RunsAreBetter(const StrategyCosts& costs);

}  // namespace falvoret
