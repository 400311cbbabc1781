// The mask-and-trace procedure behind the three outline rebuild exports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "raster/canvas.hpp"
#include "raster/rebuild_parameters.hpp"

namespace falvoret {

// The outer boundaries of the thresholded mask, in canvas coordinates of
// `frame`, in the order findContours lists them.
struct FoundContours {
    CanvasFrame frame;
    std::vector<std::vector<cv::Point>> contours;
    // The working canvas, done with once the contours are found; scoring may
    // take it over (std::move) instead of allocating more. May be empty.
    cv::Mat canvas;
};

// Draws, smooths, binarises and traces the input polygon. Throws
// CanvasRefused when the box does not fit in int32 or the call would need
// more memory than the machine can give.
FoundContours TraceOuterContours(const Point* points, int32_t count, const RebuildParameters& params);

// Scores found contours one at a time. It reads the contours, which must
// outlive it. A filled 8-connected score is counted row by row with no
// canvas; any other is drawn, and then the scratch owns its scoring space:
// the canvas it is handed (the working canvas, when large enough), else a
// canvas sized once for the largest box to be scored. Each drawn score
// zeroes only the part it uses.
class ScoreScratch {
public:
    ScoreScratch(const CanvasFrame& frame, const std::vector<std::vector<cv::Point>>& contours,
                 cv::Mat spareCanvas, DrawingSettings score);
    // Pixel count of contour j drawn alone with `score`: the same number as
    // drawing it on a zeroed canvas of the whole frame, computed on a canvas
    // no larger than the contour's box widened by the drawing's reach,
    // clipped to the frame. Counted in 64 bits: a region of more than 2^31
    // pixels must not wrap to a negative score and lose to a small one.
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
bool FirstSegmentMarks(const std::vector<cv::Point>& contour, const CanvasFrame& frame,
                       DrawingSettings score);

// The choice when it is known without scoring every contour: -1 with no
// contour, or the one contour that must win; empty when scores decide.
std::optional<long> KnownChoice(const FoundContours& found, const RebuildParameters& params);

// Index of the chosen contour, or -1 when none qualifies: the known choice
// when there is one, else the choice by scores. Scores only what the choice
// depends on. May take over found.canvas as scoring space.
long ChooseContour(FoundContours& found, const RebuildParameters& params);

// The whole procedure: traces, scores, chooses and, when a contour was
// chosen, writes its points (in the caller's coordinates) and then their
// number. Writes nothing when none was chosen or when anything throws.
// Takes the canvas-free path (raster/sparse) where that is faster; both
// paths give the same answers.
void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params);

// The procedure on canvases of the whole box, whatever the box's size.
void RebuildOuterContourDense(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params);

}  // namespace falvoret
