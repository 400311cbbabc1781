#include "raster/canvas/score.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "raster/canvas/canvas.hpp"

namespace falvoret {
namespace canvas {
namespace {

constexpr int kMaskValue = 255;

// `r` widened by `reach` on every side and clipped to the frame, in 64 bits:
// a box at the far edge of an int32-wide frame plus the reach must not wrap.
cv::Rect WidenedInFrame(const cv::Rect& r, int reach, const Frame& f) {
    const int64_t x0 = std::max<int64_t>(0, int64_t{r.x} - reach);
    const int64_t y0 = std::max<int64_t>(0, int64_t{r.y} - reach);
    const int64_t x1 = std::min<int64_t>(f.width, int64_t{r.x} + r.width + reach);
    const int64_t y1 = std::min<int64_t>(f.height, int64_t{r.y} + r.height + reach);
    return cv::Rect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

}  // namespace

// Why a box gives the full canvas's count: drawing with an integer offset
// is drawing the same thing moved, and OpenCV drops every write that falls
// outside the image. Every pixel the score drawing can touch lies in the
// contour's box widened by the reach; clipping that box to the frame drops
// exactly the writes that the full canvas drops at its own edges.
ScoreScratch::ScoreScratch(const Frame& frame,
                           const std::vector<std::vector<cv::Point>>& contours,
                           cv::Mat spareCanvas, DrawingSettings score)
    : contours_(contours), score_(score) {
    const int reach = score.Reach();
    boxes_.reserve(contours.size());
    uint64_t largest = 0;
    for (const auto& contour : contours) {
        const cv::Rect box = reach >= 0 ? WidenedInFrame(cv::boundingRect(contour), reach, frame)
                                        : cv::Rect(0, 0, frame.width, frame.height);
        boxes_.push_back(box);
        largest = std::max(largest, uint64_t(box.width) * uint64_t(box.height));
    }
    if (largest == 0) return;
    if (spareCanvas.isContinuous() && spareCanvas.elemSize() == 1 &&
        uint64_t(spareCanvas.total()) >= largest) {
        buffer_ = std::move(spareCanvas);
        return;
    }
    spareCanvas.release();
    // Rows of the frame's width hold the largest box whatever its shape, and
    // never more than one row beyond it.
    const uint64_t rows = (largest + uint64_t(frame.width) - 1) / uint64_t(frame.width);
    buffer_ = MakeCanvas(Frame{0, 0, frame.width, int32_t(rows)});
}

int64_t ScoreScratch::ScoreOf(size_t j) {
    const cv::Rect& box = boxes_[j];
    cv::Mat canvas(box.height, box.width, CV_8UC1, buffer_.data);
    std::memset(canvas.data, 0, size_t(box.width) * size_t(box.height));
    // Contour j alone, as a one-element list over its points (no copy):
    // handed the whole list, drawContours prepares every contour in it on
    // each call, which makes scoring quadratic in the number of contours.
    const std::vector<cv::Mat> alone{cv::Mat(contours_[j])};
    cv::drawContours(canvas, alone, 0, cv::Scalar(kMaskValue), score_.thickness, score_.lineType,
                     cv::noArray(), INT_MAX, cv::Point(-box.x, -box.y));
    return CountNonZeroWide(canvas);
}

bool FirstSegmentMarks(const std::vector<cv::Point>& contour, const Frame& frame,
                       DrawingSettings score) {
    // Only a one-pixel drawing is a plain sequence of line segments, the
    // first of them from the last point to the first.
    const int reach = score.Reach();
    if (score.thickness != 1 || reach < 0 || contour.empty()) return false;
    const cv::Point from = contour.back(), to = contour.front();
    // The two points are 8-neighbours (or one point): a box of a few pixels,
    // clipped to the frame as the full canvas clips.
    const std::vector<cv::Point> ends{from, to};
    const cv::Rect box = WidenedInFrame(cv::boundingRect(ends), reach, frame);
    cv::Mat canvas = MakeCanvas(Frame{0, 0, box.width, box.height});
    const cv::Point offset = box.tl();
    cv::line(canvas, from - offset, to - offset, cv::Scalar(kMaskValue), score.thickness,
             score.lineType);
    return cv::countNonZero(canvas) > 0;
}

Scorer::Scorer(const FoundContours& found, DrawingSettings score, cv::Mat workingCanvas)
    : ContourScorer(found, score), spare_(std::move(workingCanvas)) {}

int64_t Scorer::DrawnScoreOf(size_t j) {
    if (!scratch_) scratch_.emplace(found_.frame, found_.contours, std::move(spare_), score_);
    return scratch_->ScoreOf(j);
}

bool Scorer::DrawnMarksAnyPixel(size_t j) {
    // Drawing with 255 never lowers a pixel (anti-aliased blending moves
    // each value toward 255), so when the first segment of the drawing
    // alone marks a pixel, the whole drawing does: no need to draw the
    // whole outline.
    return FirstSegmentMarks(found_.contours[j], found_.frame, score_) || DrawnScoreOf(j) > 0;
}

}  // namespace canvas
}  // namespace falvoret
