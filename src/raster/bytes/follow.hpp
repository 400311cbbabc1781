// Following the outer borders of a two-valued byte mask, by the rule in
// raster/border_rule.hpp, on the calling thread.
#pragma once

#include <vector>

#include "raster/bytes/byte_mask.hpp"
#include "raster/pixel_point.hpp"

namespace falvoret {
namespace bytes {

// The same list as cv::findContours(interior, RETR_EXTERNAL,
// CHAIN_APPROX_NONE), point for point and in the same order, where
// `interior` is `bordered` without its outermost rows and columns, and
// points are in the interior's coordinates.
//
// `bordered`: every pixel 0 or 255, its first and last row and column all
// 0. It is used up: border pixels are left marked.
std::vector<std::vector<PixelPoint>> FollowOuterBorders(const ByteMask& bordered);

}  // namespace bytes
}  // namespace falvoret
