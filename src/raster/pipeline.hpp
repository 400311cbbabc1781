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
    // The call's share of the memory budget, brought at each step to what
    // the next one will allocate, scoring included (bookkeeping only, hence
    // mutable).
    mutable MemoryReservation held{};
};

// Pixels the trace's sides step through (each side's longer extent plus
// one), summed in 64 bits: what drawing it costs.
uint64_t TraceSteps(const Point* points, int32_t count);

// The steps, and the rows the sides cross (each side's height), in one pass.
struct TraceWalk {
    uint64_t steps;
    uint64_t rowCrossings;
};
TraceWalk WalkTrace(const Point* points, int32_t count);

// Points the contours a rebuild finds are expected to hold, from the
// trace's steps and points: 5/4 of the steps plus 8 points per input point
// (outlines of plain traces have about one point per step, threads out and
// back included). Both strategies size their contours by it.
constexpr uint64_t ExpectedContourPoints(uint64_t steps, uint64_t points) {
    return steps + steps / 4 + 8 * points;
}

// Bytes to hold for the contours a rebuild may find, before finding them:
// ExpectedContourPoints, doubled for the growth of the vectors; UINT64_MAX
// for a trace no machine can hold.
uint64_t ExpectedContourBytes(const Point* points, int32_t count);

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
    // Bytes that scoring a contour of `points` points allocates.
    uint64_t BytesToScore(size_t points) const;

protected:
    // The same two for a score drawing not counted by scan lines.
    virtual int64_t DrawnScoreOf(size_t j) = 0;
    virtual bool DrawnMarksAnyPixel(size_t j) = 0;
    // Bytes a drawn score allocates for each point of the contour.
    virtual uint64_t DrawnScoreBytesPerPoint() const { return 0; }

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
