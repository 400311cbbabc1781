#include "raster/sparse/sparse_rebuild.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "boundary/point_primitives.hpp"
#include "raster/scan_line_area.hpp"
#include "raster/strategy_choice.hpp"
#include "raster/sparse/border_follow.hpp"
#include "raster/sparse/run_mask.hpp"
#include "raster/sparse/sparse_drawing.hpp"

namespace falvoret {
namespace sparse {

bool Handles(const RebuildParameters& p) {
    const bool trace = p.trace.lineType == cv::LINE_AA && (p.trace.thickness < 0 || p.trace.thickness == 1);
    const bool median = p.medianAperture == 0 || p.medianAperture == 3;
    // Line type 0 is drawn 8-connected, as LINE_8.
    const bool filledScore = p.score.thickness < 0 && (p.score.lineType == 0 || p.score.lineType == cv::LINE_8);
    const bool outlineScore = p.score.thickness == 1 && p.score.lineType == cv::LINE_AA;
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

uint64_t CanvasFreePeakBytes(uint64_t steps, uint64_t rows, uint64_t count) {
    // Steps of a trace of int32 points stay below 2^63; beyond 2^58 no
    // machine has the memory, and the sum below would wrap.
    if (steps > (uint64_t{1} << 58)) return UINT64_MAX;
    return 3 * steps * 8 + rows * 64 + count * 24;
}

bool PreferSparse(const Point* points, int32_t count, const RebuildParameters& p) {
    if (!Handles(p) || count <= 0) return false;
    return CanvasFreeIsBetter(PredictCosts(MeasureTrace(points, count, p), p));
}

SparseFound TraceOuterContoursSparse(const Point* points, int32_t count, const RebuildParameters& p) {
    SparseFound found{FrameAround(GetPointsBoundingBox(points, count), p.margin), {}};
    const CanvasFrame& f = found.frame;
    EnsureMemoryFor(CanvasFreePeakBytes(TraceSteps(points, count), uint64_t(f.height), uint64_t(count)));
    RunMask mask = ThresholdContourDrawing(ShiftIntoFrame(points, count, f), f.width, f.height,
                                           p.trace.thickness < 0);
    if (p.medianAperture != 0) mask = FiveOfNineVote(mask);
    found.contours = FindExternalContours(mask);
    return found;
}

int64_t ScoreSparse(const std::vector<cv::Point>& contour, const CanvasFrame& frame,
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
