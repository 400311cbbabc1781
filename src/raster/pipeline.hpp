// The rebuild as one pipeline, whichever strategy runs it: frame, draw,
// vote, follow (the strategy's FindContours), choose (here, with the
// strategy's scorer), write out. The canvas strategy (raster/canvas/) draws
// on canvases of the whole frame; the runs strategy (raster/runs/) keeps
// each row as runs of set pixels. Both give the same answers, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core/types.hpp>

#include "falvoret.h"
#include "raster/frame.hpp"
#include "raster/rebuild_parameters.hpp"

namespace falvoret {

// The outer borders of the drawn, cut (and voted) trace, in frame
// coordinates, in the order cv::findContours lists them.
struct FoundContours {
    Frame frame;
    std::vector<std::vector<cv::Point>> contours;
};

// A strategy's scores of the contours it found, for the score drawing of
// the rebuild's parameters.
class ContourScorer {
public:
    virtual ~ContourScorer() = default;
    // Pixel count of contour j drawn alone on a zeroed canvas of the whole
    // frame, in 64 bits: a region of more than 2^31 pixels must not wrap to
    // a negative score and lose to a small one.
    virtual int64_t ScoreOf(size_t j) = 0;
    // True when that count is above 0, found with no more work than it.
    virtual bool MarksAnyPixel(size_t j) = 0;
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
