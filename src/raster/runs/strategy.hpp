// The runs strategy: the trace drawn as the pixels near its sides and its
// fill spans, cut at 128 row by row into runs of set pixels, voted 5 of 9
// when smoothed, and followed on the runs. Time and memory grow with the
// trace's length, the outline's length and the number of rows, not with the
// frame's area; every answer is the canvas strategy's, bit for bit. Where
// the cost model would take a canvas over the records (many small pieces
// close together, dense scribbles, small frames) and the frame's bytes are
// few (a frame of at most 16 M pixels), the mask is kept as bytes
// instead, with the canvas strategy's own cut and follow (raster/bytes/):
// so the build without canvases loses nothing there either, and the build
// with them takes the bytes there too.
#pragma once

#include <cstdint>

#include "falvoret.h"
#include "raster/pipeline.hpp"
#include "raster/strategy_choice.hpp"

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
// The same from the trace's walk (WalkTrace), where it is at hand.
uint64_t PeakBytes(const TraceWalk& walk, int32_t count, uint64_t rows, bool filled);

// Bytes of the mask kept as bytes instead: the frame with a background
// pixel around it, the vote's scratch rows and `contourBytes`
// (ExpectedContourBytes). UINT64_MAX where that frame's sides would not fit
// an int32_t or the contours cannot be held.
uint64_t ByteMaskBytes(int32_t width, int32_t height, uint64_t contourBytes);

// The route the cost model of both strategies (raster/strategy_choice.hpp)
// expects to be the fastest, Route::Canvas where this strategy does not
// handle the parameters.
Route PreferredRoute(const Point* points, int32_t count, const RebuildParameters& params);

// Where the drawn mask is kept: as the cost model chooses, or (for the
// tests, which hold each store to the other strategy) always one of them.
enum class MaskStore { Chosen, Runs, Bytes };

// Frames, draws and cuts, votes and follows: the contours the canvas
// strategy finds, in its order. Throws RasterRefused when the frame does not
// fit in int32 or the budget refuses PeakBytes, or the contours the voted
// mask can hold (one point per crack at most) beyond it; a mask meant to be
// kept as bytes whose bytes are refused is kept as runs.
FoundContours FindContours(const Point* points, int32_t count, const RebuildParameters& params,
                           MaskStore store = MaskStore::Chosen);

// The whole pipeline on this strategy; writes as the dispatcher's
// RebuildOuterContour does.
void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params, MaskStore store = MaskStore::Chosen);

}  // namespace runs
}  // namespace falvoret
