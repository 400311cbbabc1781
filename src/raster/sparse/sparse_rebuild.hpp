// The outline rebuild without canvases: the trace drawn as the pixels near
// its sides and its fill spans, cut at 128, voted 5 of 9 when the settings
// smooth, followed as runs, each found contour scored by scan lines or by
// the pixels its outline touches. Time and memory grow with the trace's
// length, the outline's length and the number of rows, not with the box's
// area; every answer is the dense procedure's, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "falvoret.h"
#include "raster/canvas.hpp"
#include "raster/rebuild_outer_contour.hpp"

namespace falvoret {
namespace sparse {

// True when the settings use only what this path reproduces: an
// anti-aliased trace (filled or one pixel), no median or the 3x3 one, and
// scores from 8-connected filled drawings or one-pixel anti-aliased ones.
bool Handles(const RebuildParameters& params);

// Pixels the trace's sides step through (each side's longer extent plus
// one), summed in 64 bits: what the drawing costs on this path.
uint64_t TraceSteps(const Point* points, int32_t count);

// True when this path handles the settings and is expected to be faster
// than drawing on canvases of the whole box. Its cost grows with the trace's
// steps and the box's rows, the dense one's with the box's area; the
// constants are measured (sparse_rebuild_bench and its crossover table).
bool PreferSparse(const Point* points, int32_t count, const RebuildParameters& params);

struct SparseFound {
    // The call's share of the memory budget, brought at each step to what
    // the next one will allocate, scoring included (bookkeeping only, hence
    // mutable).
    mutable MemoryReservation held;
    CanvasFrame frame;
    std::vector<std::vector<cv::Point>> contours;  // canvas coordinates, in findContours order
};

// Bytes this path holds at its peak for the trace, before anything is
// drawn: the largest of what is alive while drawing (the sides' writes,
// the fill spans, the mask's runs), while voting (two masks) and while
// following (the mask, the contours and the following's marks, with
// outlines of about one point per step, 5/4 allowed). UINT64_MAX for a
// trace no machine can hold.
uint64_t SparsePeakBytes(const Point* points, int32_t count, uint64_t rows, bool filled);

// Draws, cuts, votes and follows: the contours the dense procedure's
// findContours lists, in its order. Throws CanvasRefused when the frame
// does not fit in int32 or the budget refuses SparsePeakBytes, or the
// contours the voted mask can hold (one point per crack at most) beyond it.
SparseFound TraceOuterContoursSparse(const Point* points, int32_t count, const RebuildParameters& params);

// Score of one found contour, the number the dense procedure counts on a
// zeroed canvas of the frame (in 64 bits).
int64_t ScoreSparse(const std::vector<cv::Point>& contour, const CanvasFrame& frame,
                    const RebuildParameters& params);

// Index of the chosen contour by the settings' selection rule, or -1.
long ChooseContourSparse(const SparseFound& found, const RebuildParameters& params);

// The whole procedure on this path; writes as RebuildOuterContour does.
void RebuildOuterContourSparse(const Point* points, int32_t count, Point* outPoints,
                               int32_t* outCount, const RebuildParameters& params);

}  // namespace sparse
}  // namespace falvoret
