#include "raster/sparse/sparse_rebuild.hpp"

#include <limits>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "boundary/point_primitives.hpp"
#include "raster/sparse/border_follow.hpp"
#include "raster/sparse/run_mask.hpp"
#include "raster/sparse/sparse_drawing.hpp"

namespace falvoret {
namespace sparse {

bool Handles(const RebuildParameters& p) {
    const bool trace = p.traceLineType == cv::LINE_AA && (p.traceThickness < 0 || p.traceThickness == 1);
    const bool median = p.medianAperture == 0 || p.medianAperture == 3;
    // Line type 0 is drawn 8-connected, as LINE_8.
    const bool filledScore = p.scoreThickness < 0 && (p.scoreLineType == 0 || p.scoreLineType == cv::LINE_8);
    const bool outlineScore = p.scoreThickness == 1 && p.scoreLineType == cv::LINE_AA;
    return trace && median && (filledScore || outlineScore);
}

SparseFound TraceOuterContoursSparse(const Point* points, int32_t count, const RebuildParameters& p) {
    SparseFound found{FrameAround(GetPointsBoundingBox(points, count), p.margin), {}};
    const CanvasFrame& f = found.frame;
    const SparseDrawing drawing =
        DrawAntiAliasedContour(ShiftIntoFrame(points, count, f), f.width, f.height, p.traceThickness < 0);
    RunMask mask = ThresholdDrawing(drawing, f.width, f.height);
    if (p.medianAperture != 0) mask = FiveOfNineVote(mask);
    found.contours = FindExternalContours(mask);
    return found;
}

int64_t ScoreSparse(const std::vector<cv::Point>& contour, const CanvasFrame& frame,
                    const RebuildParameters& p) {
    if (p.scoreThickness < 0) return FilledPixelCount(contour, frame.width, frame.height);
    return AntiAliasedOutlinePixelCount(contour, frame.width, frame.height);
}

long ChooseContourSparse(const SparseFound& found, const RebuildParameters& p) {
    const size_t n = found.contours.size();
    if (n == 0) return -1;
    // A filled 8-connected drawing sets at least the contour's own pixels,
    // all on the frame: every score is positive.
    if (p.scoreThickness < 0) {
        if (p.selectionRule == SelectionRule::LastNonEmpty) return long(n - 1);
        if (n == 1) return 0;
    }
    // A lone contour under LargestScore only needs a score above 0.
    if (n == 1 && p.selectionRule == SelectionRule::LargestScore) {
        return OutlineMarksAnyPixel(found.contours[0], found.frame.width, found.frame.height) ? 0 : -1;
    }
    if (p.selectionRule == SelectionRule::LastNonEmpty) {
        for (size_t j = n; j-- > 0;) {
            if (ScoreSparse(found.contours[j], found.frame, p) > 0) return long(j);
        }
        return -1;
    }
    long chosen = -1;
    int64_t best = 0;
    for (size_t j = 0; j < n; ++j) {
        const int64_t score = ScoreSparse(found.contours[j], found.frame, p);
        if (score > best) {
            best = score;
            chosen = long(j);
        }
    }
    return chosen;
}

void RebuildOuterContourSparse(const Point* points, int32_t count, Point* outPoints,
                               int32_t* outCount, const RebuildParameters& p) {
    const SparseFound found = TraceOuterContoursSparse(points, count, p);
    const long chosen = ChooseContourSparse(found, p);
    if (chosen < 0) return;
    const std::vector<cv::Point>& contour = found.contours[size_t(chosen)];
    if (contour.size() > size_t(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("outline longer than an int32 count");
    }
    for (size_t k = 0; k < contour.size(); ++k) {
        outPoints[k] = Point{contour[k].x + found.frame.originX, contour[k].y + found.frame.originY};
    }
    *outCount = int32_t(contour.size());
}

}  // namespace sparse
}  // namespace falvoret
