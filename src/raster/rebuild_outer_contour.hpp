// The mask-and-trace procedure behind the three outline rebuild exports.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "falvoret.h"
#include "raster/canvas.hpp"

namespace falvoret {

// How one contour is chosen from the scores of the found contours.
enum class SelectionRule {
    LargestScore,  // strictly largest score wins; ties go to the first listed
    LastNonEmpty,  // the last listed contour whose score is above 0
};

// Everything that tells the three rebuild exports apart.
struct RebuildParameters {
    int32_t margin;          // empty pixels around the input's bounding box
    int32_t traceThickness;  // drawContours thickness for the input polygon
    int32_t traceLineType;   // drawContours line type for the input polygon
    int32_t medianAperture;  // 3, or 0: no median
    int32_t scoreThickness;  // drawContours thickness for scoring a contour
    int32_t scoreLineType;   // drawContours line type for scoring a contour
    SelectionRule selectionRule;
};

// The outer boundaries of the thresholded mask, in canvas coordinates of
// `frame`, in the order findContours lists them.
struct FoundContours {
    CanvasFrame frame;
    std::vector<std::vector<cv::Point>> contours;
    // The working canvas, done with once the contours are found: scoring
    // reuses its memory instead of allocating more. May be empty.
    cv::Mat canvas;
};

// Draws, smooths, binarises and traces the input polygon. Throws
// CanvasRefused when the box does not fit in int32 or the call would need
// more memory than the machine can give.
FoundContours TraceOuterContours(const Point* points, int32_t count, const RebuildParameters& params);

// Scoring space: the working canvas when there is one, else a canvas sized
// once for the largest box to be scored. Each score zeroes only the part it
// uses.
class ScoreScratch {
public:
    ScoreScratch(FoundContours& found, const RebuildParameters& params);
    // Pixel count of contour j drawn alone with the score thickness and line
    // type: the same number as drawing it on a zeroed canvas of the whole
    // frame, computed on a canvas no larger than the contour's box widened by
    // what the score drawing can reach, clipped to the frame. Counted in 64
    // bits: a region of more than 2^31 pixels must not wrap to a negative
    // score and lose to a small one.
    int64_t ScoreOf(size_t j);

private:
    const FoundContours& found_;
    const RebuildParameters& params_;
    std::vector<cv::Rect> boxes_;
    cv::Mat buffer_;
};

// How far, in pixels, a contour's score drawing can reach beyond its
// bounding rectangle; negative when no bound is known (score on the whole
// frame).
int ScoreReach(const RebuildParameters& params);

// True when every found contour's score is known to be at least 1 without
// drawing it: a filled 4- or 8-connected drawing sets every pixel of the
// contour itself, and every found contour lies on the canvas.
bool ScoresArePositive(const RebuildParameters& params);

// True when the first segment that a one-pixel score drawing of the first
// found contour makes (from its last point to its first) marks a pixel of
// the frame on its own; false when that is not known.
bool FirstSegmentMarks(const FoundContours& found, const RebuildParameters& params);

// Index of the chosen contour, or -1 when none qualifies. Scores only what
// the choice depends on. May overwrite found.canvas.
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
