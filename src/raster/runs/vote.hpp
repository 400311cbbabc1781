// The runs strategy's vote: the canvas strategy's VoteFiveOfNine on a run
// mask, run by run.
#pragma once

#include "raster/runs/run_mask.hpp"

namespace falvoret {
namespace runs {

// The 3x3 median of a 0/255 mask cut at 128: a pixel is set when at least 5
// of the 9 pixels of its window are, with the mask's edge rows and columns
// repeated beyond it.
RunMask VoteFiveOfNine(const RunMask& mask);

}  // namespace runs
}  // namespace falvoret
