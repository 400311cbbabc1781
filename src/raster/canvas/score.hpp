// The canvas strategy's scores: each found contour drawn alone, as
// cv::drawContours draws it, on a canvas no larger than it needs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "raster/pipeline.hpp"

namespace falvoret {
namespace canvas {

// Draws found contours one at a time to score them. It reads the contours,
// which must outlive it. It owns its scoring space: the canvas it is handed
// (the working canvas, when large enough), else a canvas sized once for the
// largest box to be scored. Each score zeroes only the part it uses.
class ScoreScratch {
public:
    ScoreScratch(const Frame& frame, const std::vector<std::vector<cv::Point>>& contours,
                 cv::Mat spareCanvas, DrawingSettings score);
    // Pixel count of contour j drawn alone with `score`: the same number as
    // drawing it on a zeroed canvas of the whole frame, computed on a canvas
    // no larger than the contour's box widened by the drawing's reach,
    // clipped to the frame. Counted in 64 bits.
    int64_t ScoreOf(size_t j);

private:
    const std::vector<std::vector<cv::Point>>& contours_;
    DrawingSettings score_;
    std::vector<cv::Rect> boxes_;
    cv::Mat buffer_;
};

// True when the first segment that a one-pixel `score` drawing of `contour`
// makes (from its last point to its first) marks a pixel of the frame on its
// own; false when that is not known.
bool FirstSegmentMarks(const std::vector<cv::Point>& contour, const Frame& frame,
                       DrawingSettings score);

// The canvas strategy's ContourScorer. Its scratch is made at the first
// drawn score asked for, so that a choice made by shortcuts or by scan
// lines allocates nothing; it may take over the working canvas as its
// scoring space.
class Scorer final : public ContourScorer {
public:
    Scorer(const FoundContours& found, DrawingSettings score, cv::Mat workingCanvas = cv::Mat());

private:
    int64_t DrawnScoreOf(size_t j) override;
    bool DrawnMarksAnyPixel(size_t j) override;

    cv::Mat spare_;
    std::optional<ScoreScratch> scratch_;
};

}  // namespace canvas
}  // namespace falvoret
