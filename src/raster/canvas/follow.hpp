// The canvas strategy's follow: the outer borders of a two-valued canvas.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "raster/bytes/follow.hpp"
#include "raster/canvas/canvas.hpp"

namespace falvoret {
namespace canvas {

// bytes::FollowOuterBorders on the caller's canvas and thread, where
// cv::findContours makes a bordered copy and recodes it on OpenCV's thread
// pool. `bordered`: 8-bit, one channel (std::invalid_argument otherwise),
// every pixel 0 or 255, its first and last row and column all 0; it is used
// up.
inline std::vector<std::vector<cv::Point>> FollowOuterBorders(cv::Mat& bordered) {
    return bytes::FollowOuterBorders(ViewOf(bordered));
}

}  // namespace canvas
}  // namespace falvoret
