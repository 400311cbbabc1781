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

// Bytes this strategy holds at its peak for the trace, before anything is
// drawn: the largest of what is alive while drawing (the sides' writes, the
// fill spans, the mask's runs), while voting (two masks) and while following
// (the mask, the contours and the following's marks, with outlines of about
// one point per step, 5/4 allowed). UINT64_MAX for a trace no machine can
// hold.
uint64_t PeakBytes(const Point* points, int32_t count, uint64_t rows, bool filled);

// True when this strategy handles the parameters and the cost model of
// both strategies (raster/strategy_choice.hpp) expects it to be the better
// one.
bool Preferred(const Point* points, int32_t count, const RebuildParameters& params);

// Frames, draws and cuts, votes and follows: the contours the canvas
// strategy finds, in its order. Throws RasterRefused when the frame does not
// fit in int32 or the budget refuses PeakBytes, or the contours the voted
// mask can hold (one point per crack at most) beyond it.
FoundContours FindContours(const Point* points, int32_t count, const RebuildParameters& params);

// The whole pipeline on this strategy; writes as the dispatcher's
// RebuildOuterContour does.
void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params);

}  // namespace runs
}  // namespace falvoret
