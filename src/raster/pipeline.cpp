#include "raster/pipeline.hpp"

#include <limits>

#include "raster/scan_line_area.hpp"

namespace falvoret {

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
    // A lone contour under LargestScore only needs a score above 0.
    if (n == 1 && largest) return scorer.MarksAnyPixel(0) ? 0 : -1;
    return SelectByScore(n, params.selectionRule, scorer);
}

void WriteChosen(const FoundContours& found, long chosen, Point* outPoints, int32_t* outCount) {
    if (chosen < 0) return;
    WriteOutOfFrame(found.contours[size_t(chosen)], found.frame, outPoints, outCount);
}

}  // namespace falvoret
