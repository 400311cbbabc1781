#include "raster/canvas/strategy.hpp"

#include <limits>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "boundary/point_primitives.hpp"
#include "raster/canvas/canvas.hpp"
#include "raster/canvas/draw.hpp"
#include "raster/canvas/follow.hpp"
#include "raster/canvas/score.hpp"
#include "raster/canvas/vote.hpp"

namespace falvoret {
namespace canvas {
namespace {

// The library's drawing constants are handed to OpenCV as they are.
static_assert(kFilled == cv::FILLED && kLineType8 == cv::LINE_8 && kLineTypeAA == cv::LINE_AA,
              "drawing constants differ from OpenCV's");

// The frame grown by one background pixel on every side, which the
// following needs around the mask.
Frame WithBorder(const Frame& f) {
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max() - 2;
    if (f.width > kLargest || f.height > kLargest) throw RasterRefused();
    return Frame{0, 0, f.width + 2, f.height + 2};
}

}  // namespace

FoundContours FindContours(const Point* points, int32_t count, const RebuildParameters& params,
                           cv::Mat* workingCanvas) {
    if (!params.KnownMedian()) throw std::invalid_argument("median aperture other than 3");
    FoundContours found{FrameAround(GetPointsBoundingBox(points, count), params.margin), {}};
    const std::vector<cv::Point> polygon = ShiftIntoFrame(points, count, found.frame);
    // Alive at the worst moment: the working canvas with its one-pixel
    // frame, the cut's three rows of scratch and the contour lists, which
    // grow with the boundary's length and are expected from the trace.
    const Frame withBorder = WithBorder(found.frame);
    const uint64_t contourBytes = ExpectedContourBytes(points, count);
    if (contourBytes == UINT64_MAX) throw RasterRefused();
    cv::Mat bordered = MakeCanvas(withBorder, 3 * uint64_t(withBorder.width) + contourBytes, &found.held);
    cv::Mat canvas = bordered(cv::Rect(1, 1, found.frame.width, found.frame.height));
    DrawTrace(canvas, polygon, params.trace);
    // Our own cut at 128, after the 5-of-9 vote or not, on the calling
    // thread: OpenCV's runs on its thread pool.
    if (params.Smoothed()) {
        VoteFiveOfNine(canvas);
    } else {
        Threshold(canvas);
    }
    // cv::findContours would copy the canvas and recode the copy on OpenCV's
    // thread pool.
    found.contours = FollowOuterBorders(bordered);
    found.held.Hold(0);  // all of it in use now
    if (workingCanvas != nullptr) *workingCanvas = bordered;
    return found;
}

void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params) {
    cv::Mat working;
    const FoundContours found = FindContours(points, count, params, &working);
    // Scores counted by scan lines draw nothing: the working canvas goes now.
    if (params.score.CountedByScanLines()) working.release();
    Scorer scorer(found, params.score, std::move(working));
    WriteChosen(found, ChooseContour(found, params, scorer), outPoints, outCount);
}

}  // namespace canvas
}  // namespace falvoret
