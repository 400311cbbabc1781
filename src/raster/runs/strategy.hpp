// The runs strategy: the trace drawn as the pixels near its sides and its
// fill spans, cut at 128 row by row into runs of set pixels, voted 5 of 9
// when smoothed, and followed on the runs. Time and memory grow with the
// trace's length, the outline's length and the number of rows, not with the
// frame's area; every answer is the canvas strategy's, bit for bit.
#pragma once

#include <cstdint>

#include "falvoret.h"
#include "raster/pipeline.hpp"

namespace falvoret {
namespace runs {

// True when the parameters use only what this strategy reproduces: an
// anti-aliased trace (filled or one pixel), no median or the 3x3 one, and
// scores from 8-connected filled drawings or one-pixel anti-aliased ones.
bool Handles(const RebuildParameters& params);

// Pixels the trace's sides step through (each side's longer extent plus
// one), summed in 64 bits: what the drawing costs on this strategy.
uint64_t TraceSteps(const Point* points, int32_t count);

// Bytes this strategy may hold at its peak: the side writes by row (8
// bytes each, at most 3 a step), the fill spans, two masks and the row
// index.
uint64_t PeakBytes(uint64_t steps, uint64_t rows, uint64_t count);

// True when this strategy handles the parameters and the cost model of
// both strategies (raster/strategy_choice.hpp) expects it to be the better
// one.
bool Preferred(const Point* points, int32_t count, const RebuildParameters& params);

// Frames, draws and cuts, votes and follows: the contours the canvas
// strategy finds, in its order. Throws RasterRefused when the frame does not
// fit in int32 or this strategy's memory is not there.
FoundContours FindContours(const Point* points, int32_t count, const RebuildParameters& params);

// The whole pipeline on this strategy; writes as the dispatcher's
// RebuildOuterContour does.
void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params);

}  // namespace runs
}  // namespace falvoret
