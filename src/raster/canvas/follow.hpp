// The canvas strategy's follow: the outer borders of a two-valued canvas,
// by the rule in raster/border_rule.hpp, on the calling thread.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace falvoret {
namespace canvas {

// The same list as cv::findContours(interior, RETR_EXTERNAL,
// CHAIN_APPROX_NONE), point for point and in the same order, where
// `interior` is `bordered` without its outermost rows and columns, and
// points are in the interior's coordinates. cv::findContours makes a
// bordered copy and recodes it on OpenCV's thread pool; this works on the
// caller's canvas and thread.
//
// `bordered`: 8-bit, one channel, every pixel 0 or 255, its first and last
// row and column all 0. It is used up: border pixels are left marked.
std::vector<std::vector<cv::Point>> FollowOuterBorders(cv::Mat& bordered);

}  // namespace canvas
}  // namespace falvoret
