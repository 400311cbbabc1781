#include "raster/pipeline.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "raster/scan_line_area.hpp"

namespace falvoret {

TraceWalk WalkTrace(const Point* points, int32_t count) {
    TraceWalk walk{1, 0};
    for (int32_t i = 0; i < count; ++i) {
        const Point a = points[i], b = points[i + 1 == count ? 0 : i + 1];
        const int64_t dx = std::llabs(int64_t{b.x} - a.x), dy = std::llabs(int64_t{b.y} - a.y);
        walk.steps += uint64_t(std::max(dx, dy)) + 1;
        walk.rowCrossings += uint64_t(dy);
    }
    return walk;
}

uint64_t TraceSteps(const Point* points, int32_t count) { return WalkTrace(points, count).steps; }

uint64_t ExpectedContourBytes(const Point* points, int32_t count) {
    const uint64_t steps = TraceSteps(points, count);
    if (steps > (uint64_t{1} << 58)) return UINT64_MAX;
    return 2 * sizeof(PixelPoint) * ExpectedContourPoints(steps, uint64_t(count));
}

namespace {

// Bytes a ScanLineArea count takes for each point of the polygon it counts
// (its sides, the active list and the crossings of a row), room included.
constexpr uint64_t kScanLineBytesPerPoint = 64;

}  // namespace

uint64_t ContourScorer::BytesToScore(size_t points) const {
    const uint64_t perPoint = score_.CountedByScanLines() ? kScanLineBytesPerPoint : DrawnScoreBytesPerPoint();
    // And a few bytes a row of the frame, for the row indexes.
    return perPoint * points + 16 * uint64_t(found_.frame.height);
}

int64_t ContourScorer::ScoreOf(size_t j) {
    if (!score_.CountedByScanLines()) return DrawnScoreOf(j);
    const std::vector<PixelPoint>& contour = found_.contours[j];
    return ScanLineArea(contour.data(), contour.size(), std::numeric_limits<int64_t>::max());
}

bool ContourScorer::MarksAnyPixel(size_t j) {
    return score_.CountedByScanLines() ? ScoreOf(j) > 0 : DrawnMarksAnyPixel(j);
}

namespace {

// The choice by scores alone: the last contour above 0 (looked for from the
// end, so only what the choice depends on is scored), or the first of the
// highest above 0; -1 when no score is above 0.
long SelectByScore(size_t n, SelectionRule rule, ContourScorer& scorer) {
    if (rule == SelectionRule::LastNonEmpty) {
        for (size_t j = n; j-- > 0;) {
            if (scorer.ScoreOf(j) > 0) return long(j);
        }
        return -1;
    }
    long chosen = -1;
    int64_t best = 0;
    for (size_t j = 0; j < n; ++j) {
        const int64_t s = scorer.ScoreOf(j);
        if (s > best) {
            best = s;
            chosen = long(j);
        }
    }
    return chosen;
}

}  // namespace

long ChooseContour(const FoundContours& found, const RebuildParameters& params,
                   ContourScorer& scorer) {
    const size_t n = found.contours.size();
    if (n == 0) return -1;
    const bool largest = params.selectionRule == SelectionRule::LargestScore;
    if (params.score.MarksEveryContour()) {
        // Every score is above 0: the last contour is non-empty, and a lone
        // one beats the initial best of 0.
        if (!largest) return long(n - 1);
        if (n == 1) return 0;
    }
    // Scores draw or count one contour at a time: the largest sets what
    // scoring allocates.
    size_t most = 0;
    for (const auto& c : found.contours) most = std::max(most, c.size());
    HoldMemoryFor(found.held, scorer.BytesToScore(most));
    // A lone contour under LargestScore only needs a score above 0.
    if (n == 1 && largest) return scorer.MarksAnyPixel(0) ? 0 : -1;
    return SelectByScore(n, params.selectionRule, scorer);
}

void WriteChosen(const FoundContours& found, long chosen, Point* outPoints, int32_t* outCount) {
    if (chosen < 0) return;
    WriteOutOfFrame(found.contours[size_t(chosen)], found.frame, outPoints, outCount);
}

}  // namespace falvoret
