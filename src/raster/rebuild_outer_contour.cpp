#include "raster/rebuild_outer_contour.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "boundary/point_primitives.hpp"
#include "raster/mask_vote.hpp"
#include "raster/outer_contours.hpp"
#include "raster/sparse/sparse_rebuild.hpp"
#include "raster/scan_line_area.hpp"

namespace falvoret {
namespace {

constexpr int kMaskValue = 255;

// The frame grown by one background pixel on every side, which the tracing
// needs around the mask.
CanvasFrame WithBorder(const CanvasFrame& f) {
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max() - 2;
    if (f.width > kLargest || f.height > kLargest) throw CanvasRefused();
    return CanvasFrame{0, 0, f.width + 2, f.height + 2};
}

// `r` widened by `reach` on every side and clipped to the frame, in 64 bits:
// a box at the far edge of an int32-wide frame plus the reach must not wrap.
cv::Rect WidenedInFrame(const cv::Rect& r, int reach, const CanvasFrame& f) {
    const int64_t x0 = std::max<int64_t>(0, int64_t{r.x} - reach);
    const int64_t y0 = std::max<int64_t>(0, int64_t{r.y} - reach);
    const int64_t x1 = std::min<int64_t>(f.width, int64_t{r.x} + r.width + reach);
    const int64_t y1 = std::min<int64_t>(f.height, int64_t{r.y} + r.height + reach);
    return cv::Rect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

}  // namespace

uint64_t ExpectedContourBytes(const Point* points, int32_t count) {
    const uint64_t steps = sparse::TraceSteps(points, count);
    if (steps > (uint64_t{1} << 58)) return UINT64_MAX;
    const uint64_t expected = steps + steps / 4 + 8 * uint64_t(count);
    return 2 * sizeof(cv::Point) * expected;
}

FoundContours TraceOuterContours(const Point* points, int32_t count, const RebuildParameters& params) {
    FoundContours found{{}, FrameAround(GetPointsBoundingBox(points, count), params.margin), {}, {}};
    const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(points, count, found.frame)};
    // Alive at the worst moment: the working canvas with its one-pixel
    // frame, the cut's three rows of scratch and the contour lists, which
    // grow with the boundary's length and are expected from the trace.
    const CanvasFrame withBorder = WithBorder(found.frame);
    const uint64_t contourBytes = ExpectedContourBytes(points, count);
    if (contourBytes == UINT64_MAX) throw CanvasRefused();
    cv::Mat bordered = MakeCanvas(withBorder, 3 * uint64_t(withBorder.width) + contourBytes, &found.held);
    cv::Mat canvas = bordered(cv::Rect(1, 1, found.frame.width, found.frame.height));
    cv::drawContours(canvas, polygon, 0, cv::Scalar(kMaskValue), params.trace.thickness,
                     params.trace.lineType);
    // Our own cut at 128, after a 3x3 median or none, on the calling thread:
    // OpenCV's runs on its thread pool.
    if (params.medianAperture == 3) {
        MedianThresholdMask(canvas);
    } else if (params.medianAperture == 0) {
        ThresholdMask(canvas);
    } else {
        throw std::invalid_argument("median aperture other than 3");
    }
    // cv::findContours would copy the canvas and recode the copy on OpenCV's
    // thread pool.
    found.contours = FindOuterContours(bordered);
    found.canvas = bordered;
    found.held.Hold(0);  // all of it in use now
    return found;
}

// Why a box gives the full canvas's count: drawing with an integer offset
// is drawing the same thing moved, and OpenCV drops every write that falls
// outside the image. Every pixel the score drawing can touch lies in the
// contour's box widened by the reach; clipping that box to the frame drops
// exactly the writes that the full canvas drops at its own edges.
ScoreScratch::ScoreScratch(const CanvasFrame& frame,
                           const std::vector<std::vector<cv::Point>>& contours,
                           cv::Mat spareCanvas, DrawingSettings score)
    : contours_(contours), score_(score) {
    if (score.CountedByScanLines()) return;  // the spare canvas is freed here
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
    buffer_ = MakeCanvas(CanvasFrame{0, 0, frame.width, int32_t(rows)});
}

int64_t ScoreScratch::ScoreOf(size_t j) {
    if (score_.CountedByScanLines()) {
        return ScanLineArea(contours_[j].data(), contours_[j].size(),
                            std::numeric_limits<int64_t>::max());
    }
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

bool FirstSegmentMarks(const std::vector<cv::Point>& contour, const CanvasFrame& frame,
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
    cv::Mat canvas = MakeCanvas(CanvasFrame{0, 0, box.width, box.height});
    const cv::Point offset = box.tl();
    cv::line(canvas, from - offset, to - offset, cv::Scalar(kMaskValue), score.thickness,
             score.lineType);
    return cv::countNonZero(canvas) > 0;
}

std::optional<long> KnownChoice(const FoundContours& found, const RebuildParameters& params) {
    const size_t n = found.contours.size();
    if (n == 0) return -1;
    const bool largest = params.selectionRule == SelectionRule::LargestScore;
    if (params.score.MarksEveryContour()) {
        // The last one is non-empty, and a lone one beats the initial best of 0.
        if (!largest) return long(n - 1);
        if (n == 1) return 0;
    }
    // A lone contour under LargestScore only needs a score above 0. Drawing
    // with 255 never lowers a pixel (anti-aliased blending moves each value
    // toward 255), so when the first segment of its drawing alone marks a
    // pixel, the whole drawing does: no need to draw the whole outline.
    if (n == 1 && largest && FirstSegmentMarks(found.contours.front(), found.frame, params.score)) {
        return 0;
    }
    return std::nullopt;
}

namespace {

// Bytes a ScanLineArea count takes for each point of the polygon it counts
// (its sides, the active list and the crossings of a row), room included.
constexpr uint64_t kScanLineBytesPerPoint = 64;

long ChooseByScore(FoundContours& found, const RebuildParameters& params) {
    if (params.score.CountedByScanLines()) {
        size_t largest = 0;
        for (const auto& c : found.contours) largest = std::max(largest, c.size());
        HoldMemoryFor(found.held, kScanLineBytesPerPoint * largest);
    }
    ScoreScratch scratch(found.frame, found.contours, std::move(found.canvas), params.score);
    return SelectByScore(found.contours.size(), params.selectionRule,
                         [&](size_t j) { return scratch.ScoreOf(j); });
}

}  // namespace

long ChooseContour(FoundContours& found, const RebuildParameters& params) {
    if (const std::optional<long> known = KnownChoice(found, params)) return *known;
    return ChooseByScore(found, params);
}

void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params) {
    if (sparse::PreferSparse(points, count, params)) {
        sparse::RebuildOuterContourSparse(points, count, outPoints, outCount, params);
        return;
    }
    try {
        RebuildOuterContourDense(points, count, outPoints, outCount, params);
    } catch (const CanvasRefused&) {
        // The canvas did not fit, and nothing has been written: the other
        // path gives the same answer in memory that grows with the trace.
        if (!sparse::Handles(params)) throw;
        sparse::RebuildOuterContourSparse(points, count, outPoints, outCount, params);
    }
}

void RebuildOuterContourDense(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                              const RebuildParameters& params) {
    FoundContours found = TraceOuterContours(points, count, params);
    const long chosen = ChooseContour(found, params);
    if (chosen < 0) return;
    WriteOutOfFrame(found.contours[size_t(chosen)], found.frame, outPoints, outCount);
}

}  // namespace falvoret
