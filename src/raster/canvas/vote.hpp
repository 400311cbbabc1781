// The canvas strategy's cut of the drawn mask back to two values, in place.
#pragma once

#include <opencv2/core.hpp>

#include "raster/bytes/vote.hpp"
#include "raster/canvas/canvas.hpp"

namespace falvoret {
namespace canvas {

using bytes::BestVectorUnit;
using bytes::VectorUnit;
using bytes::VectorUnitAvailable;

// bytes::Threshold and bytes::VoteFiveOfNine on an 8-bit one-channel canvas
// (std::invalid_argument for any other).
inline void Threshold(cv::Mat& canvas, VectorUnit unit = BestVectorUnit()) {
    bytes::Threshold(ViewOf(canvas), unit);
}
inline void VoteFiveOfNine(cv::Mat& canvas, VectorUnit unit = BestVectorUnit()) {
    bytes::VoteFiveOfNine(ViewOf(canvas), unit);
}

}  // namespace canvas
}  // namespace falvoret
