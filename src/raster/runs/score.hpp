// The runs strategy's scores: the canvas strategy's numbers, counted
// without drawing.
#pragma once

#include <cstdint>

#include "raster/pipeline.hpp"

namespace falvoret {
namespace runs {

// A filled 8-connected score is counted by scan lines, a one-pixel
// anti-aliased one from the writes of the outline's sides (the only two
// score drawings Handles accepts).
class Scorer final : public ContourScorer {
public:
    Scorer(const FoundContours& found, DrawingSettings score) : found_(found), score_(score) {}
    int64_t ScoreOf(size_t j) override;
    bool MarksAnyPixel(size_t j) override;

private:
    const FoundContours& found_;
    DrawingSettings score_;
};

}  // namespace runs
}  // namespace falvoret
