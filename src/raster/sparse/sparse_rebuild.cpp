#include "raster/sparse/sparse_rebuild.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>



#include "boundary/point_primitives.hpp"
#include "raster/scan_line_area.hpp"
#include "raster/sparse/border_follow.hpp"
#include "raster/sparse/run_mask.hpp"
#include "raster/sparse/sparse_drawing.hpp"

namespace falvoret {
namespace sparse {

bool Handles(const RebuildParameters& p) {
    const bool trace = p.trace.lineType == kDrawLineAA && (p.trace.thickness < 0 || p.trace.thickness == 1);
    const bool median = p.medianAperture == 0 || p.medianAperture == 3;
    // Line type 0 is drawn 8-connected, as LINE_8.
    const bool filledScore = p.score.thickness < 0 && (p.score.lineType == 0 || p.score.lineType == kDrawLine8);
    const bool outlineScore = p.score.thickness == 1 && p.score.lineType == kDrawLineAA;
    return trace && median && (filledScore || outlineScore);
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

namespace {

// The dense procedure's cost grows with the box's area, this path's with
// the trace's steps plus the box's rows. Measured side by side
// (sparse_rebuild_bench, Crossover) against the dense procedure with its own
// vote and border scan: wobbly ellipses break even at about 600 to 800 box
// pixels per step (0.65x at 450, 1.1 to 1.3x at 920, 4 to 5x at 1850), and
// a grid of specks on threads is 3 to 6 times slower here at 42 pixels per
// step, so the canvas-free path is taken only above this ratio (and when a
// canvas cannot be had at all).
constexpr uint64_t kAreaPerStepFilled = 768;
constexpr uint64_t kAreaPerStepOutline = 768;

// Bytes this path may hold at its peak: the side writes by row (8 bytes
// each, at most 3 a step), the fill spans, two masks and the row index.
uint64_t SparsePeakBytes(uint64_t steps, uint64_t rows, uint64_t count) {
    // Steps of a trace of int32 points stay below 2^63; beyond 2^58 no
    // machine has the memory, and the sum below would wrap.
    if (steps > (uint64_t{1} << 58)) return UINT64_MAX;
    return 3 * steps * 8 + rows * 64 + count * 24;
}

}  // namespace

bool PreferSparse(const Point* points, int32_t count, const RebuildParameters& p) {
    if (!Handles(p) || count <= 0) return false;
    const BoundingBox box = GetPointsBoundingBox(points, count);
    const uint64_t width = uint64_t(int64_t{box.maxX} - box.minX) + 1 + 2 * uint64_t(p.margin);
    const uint64_t height = uint64_t(int64_t{box.maxY} - box.minY) + 1 + 2 * uint64_t(p.margin);
    const uint64_t steps = TraceSteps(points, count) + height;
    const uint64_t perStep = p.trace.thickness < 0 ? kAreaPerStepFilled : kAreaPerStepOutline;
    // In doubles: both sides may pass 2^64 for boxes and traces that are
    // refused anyway; only their order matters here.
    return double(width) * double(height) > double(perStep) * double(steps);
}

SparseFound TraceOuterContoursSparse(const Point* points, int32_t count, const RebuildParameters& p) {
    SparseFound found{FrameAround(GetPointsBoundingBox(points, count), p.margin), {}};
    const CanvasFrame& f = found.frame;
    EnsureMemoryFor(SparsePeakBytes(TraceSteps(points, count), uint64_t(f.height), uint64_t(count)));
    RunMask mask = ThresholdContourDrawing(ShiftIntoFrame(points, count, f), f.width, f.height,
                                           p.trace.thickness < 0);
    if (p.medianAperture != 0) mask = FiveOfNineVote(mask);
    found.contours = FindExternalContours(mask);
    return found;
}

int64_t ScoreSparse(const std::vector<PixelPoint>& contour, const CanvasFrame& frame,
                    const RebuildParameters& p) {
    // A found contour lies on the frame, and so does its filled drawing.
    if (p.score.thickness < 0) return ScanLineArea(contour.data(), contour.size(), std::numeric_limits<int64_t>::max());
    return AntiAliasedOutlinePixelCount(contour, frame.width, frame.height);
}

long ChooseContourSparse(const SparseFound& found, const RebuildParameters& p) {
    const size_t n = found.contours.size();
    if (n == 0) return -1;
    // A filled 8-connected drawing sets at least the contour's own pixels,
    // all on the frame: every score is positive.
    if (p.score.thickness < 0) {
        if (p.selectionRule == SelectionRule::LastNonEmpty) return long(n - 1);
        if (n == 1) return 0;
    }
    // A lone contour under LargestScore only needs a score above 0.
    if (n == 1 && p.selectionRule == SelectionRule::LargestScore) {
        return OutlineMarksAnyPixel(found.contours[0], found.frame.width, found.frame.height) ? 0 : -1;
    }
    return SelectByScore(n, p.selectionRule,
                         [&](size_t j) { return ScoreSparse(found.contours[j], found.frame, p); });
}

void RebuildOuterContourSparse(const Point* points, int32_t count, Point* outPoints,
                               int32_t* outCount, const RebuildParameters& p) {
    const SparseFound found = TraceOuterContoursSparse(points, count, p);
    const long chosen = ChooseContourSparse(found, p);
    if (chosen < 0) return;
    WriteOutOfFrame(found.contours[size_t(chosen)], found.frame, outPoints, outCount);
}

}  // namespace sparse
}  // namespace falvoret
