// The mask-and-trace procedure behind the three outline rebuild exports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "raster/canvas.hpp"

namespace falvoret {

// How one contour is chosen from the scores of the found contours.
enum class SelectionRule {
    LargestScore,  // strictly largest score wins; ties go to the first listed
    LastNonEmpty,  // the last listed contour whose score is above 0
};

// The choice by scores alone, on `n` contours whose `score(j)` gives contour
// j's score: the last one above 0 (looked for from the end, so only what the
// choice depends on is scored), or the first of the highest above 0; -1 when
// no score is above 0.
template <class Score>
long SelectByScore(size_t n, SelectionRule rule, Score&& score) {
    if (rule == SelectionRule::LastNonEmpty) {
        for (size_t j = n; j-- > 0;) {
            if (score(j) > 0) return long(j);
        }
        return -1;
    }
    long chosen = -1;
    int64_t best = 0;
    for (size_t j = 0; j < n; ++j) {
        const int64_t s = score(j);
        if (s > best) {
            best = s;
            chosen = long(j);
        }
    }
    return chosen;
}

// One drawContours drawing, always with the value 255, and what follows
// from its thickness and line type.
struct DrawingSettings {
    int32_t thickness;  // cv::FILLED fills the polygon; 1 draws its one-pixel sides
    int32_t lineType;   // cv::LINE_8 or cv::LINE_AA

    constexpr bool Filled() const { return thickness < 0; }
    constexpr bool AntiAliased() const { return lineType == cv::LINE_AA; }

    // How far, in pixels, the drawing of a contour can mark pixels beyond the
    // contour's bounding rectangle; negative when no bound is known. A filled
    // 4- or 8-connected drawing stays on the contour's pixels and between
    // them; a one-pixel 4/8-connected line stays on its pixels; a one-pixel
    // anti-aliased line also tints the pixels beside it and one past its end.
    constexpr int Reach() const {
        if (Filled()) return AntiAliased() ? -1 : 0;
        if (thickness == 1) return AntiAliased() ? 1 : 0;
        return -1;
    }

    // True when the drawing of any non-empty contour that lies on the canvas
    // marks at least one pixel: a filled 4- or 8-connected drawing sets every
    // pixel of the contour itself.
    constexpr bool MarksEveryContour() const { return Filled() && !AntiAliased(); }

    // True when ScanLineArea gives the drawing's pixel count, no canvas
    // needed: filled and 8-connected (line type 0 is drawn as LINE_8).
    constexpr bool CountedByScanLines() const {
        return Filled() && (lineType == cv::LINE_8 || lineType == 0);
    }
};

// Everything that tells the three rebuild exports apart.
struct RebuildParameters {
    int32_t margin;          // empty pixels around the input's bounding box
    DrawingSettings trace;   // how the input polygon is drawn on the working canvas
    int32_t medianAperture;  // 0: no median
    DrawingSettings score;   // how each found contour is drawn alone to be scored
    SelectionRule selectionRule;
};

// The outer boundaries of the thresholded mask, in canvas coordinates of
// `frame`, in the order findContours lists them.
struct FoundContours {
    // The call's share of the memory budget, for what it is about to
    // allocate (the contours, then what scoring adds).
    MemoryReservation held;
    CanvasFrame frame;
    std::vector<std::vector<cv::Point>> contours;
    // The working canvas, done with once the contours are found; scoring may
    // take it over (std::move) instead of allocating more. May be empty.
    cv::Mat canvas;
};

// Bytes to hold for the contours a rebuild may find, before finding them:
// room for 5/4 of the trace's steps plus 8 points per input point (outlines
// of plain traces have about one point per step, threads out and back
// included), doubled for the growth of the vectors.
uint64_t ExpectedContourBytes(const Point* points, int32_t count);

// Draws, smooths, binarises and traces the input polygon. Throws
// CanvasRefused when the box does not fit in int32 or the call would need
// more memory than the budget grants (the canvas, its scratch rows and the
// expected contours are held in `held` of the answer).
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
