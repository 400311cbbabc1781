// The rebuild as one pipeline, whichever strategy runs it: frame, draw,
// vote, follow (the strategy's FindContours), choose (here, with the
// strategy's scorer), write out. The canvas strategy (raster/canvas/) draws
// on canvases of the whole frame; the runs strategy (raster/runs/) keeps
// each row as runs of set pixels. Both give the same answers, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "falvoret.h"
#include "raster/frame.hpp"
#include "raster/pixel_point.hpp"
#include "raster/rebuild_parameters.hpp"

namespace falvoret {

// The outer borders of the drawn, cut (and voted) trace, in frame
// coordinates, in the order cv::findContours lists them.
struct FoundContours {
    Frame frame;
    std::vector<std::vector<PixelPoint>> contours;
};

// The scores of found contours for one score drawing. A filled 8-connected
// drawing is counted here, row by row (ScanLineArea), whatever the strategy;
// any other is the strategy's to count, as it draws (DrawnScoreOf). It
// reads the contours, which must outlive it.
class ContourScorer {
public:
    ContourScorer(const FoundContours& found, DrawingSettings score) : found_(found), score_(score) {}
    virtual ~ContourScorer() = default;
    ContourScorer(const ContourScorer&) = delete;
    ContourScorer& operator=(const ContourScorer&) = delete;

    // Pixel count of contour j drawn alone on a zeroed canvas of the whole
    // frame, in 64 bits: a region of more than 2^31 pixels must not wrap to
    // a negative score and lose to a small one.
    int64_t ScoreOf(size_t j);
    // True when that count is above 0, found with no more work than it.
    bool MarksAnyPixel(size_t j);

protected:
    // The same two for a score drawing not counted by scan lines.
    virtual int64_t DrawnScoreOf(size_t j) = 0;
    virtual bool DrawnMarksAnyPixel(size_t j) = 0;

    const FoundContours& found_;
    const DrawingSettings score_;
};

// Index of the chosen contour, or -1 when none qualifies: every shortcut
// that needs no score first, then the parameters' selection rule on the
// scores, asking only for the scores the choice depends on.
long ChooseContour(const FoundContours& found, const RebuildParameters& params,
                   ContourScorer& scorer);

// When `chosen` is not -1, writes that contour (in the caller's
// coordinates) and then its number of points; writes nothing otherwise.
void WriteChosen(const FoundContours& found, long chosen, Point* outPoints, int32_t* outCount);

}  // namespace falvoret
