// The runs strategy's scores: the canvas strategy's numbers, counted
// without drawing.
#pragma once

#include <cstdint>

#include "raster/pipeline.hpp"

namespace falvoret {
namespace runs {

// The one drawn score Handles accepts, a one-pixel anti-aliased outline,
// counted from the writes of the outline's sides.
class Scorer final : public ContourScorer {
public:
    Scorer(const FoundContours& found, DrawingSettings score) : ContourScorer(found, score) {}

private:
    int64_t DrawnScoreOf(size_t j) override;
    bool DrawnMarksAnyPixel(size_t j) override;
    // The outline's side writes: a side of one step has three steps of
    // three writes, 5 bytes each (reckoned at 8).
    uint64_t DrawnScoreBytesPerPoint() const override { return 9 * 8; }
};

}  // namespace runs
}  // namespace falvoret
