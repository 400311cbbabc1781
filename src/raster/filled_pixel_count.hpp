// The pixel count of a filled 8-connected polygon drawing without a canvas,
// in time that grows with the sides' crossings of the rows (not the places
// they swap), and on bands of rows that only two sides cross with the
// logarithm of the band's height.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

#include "falvoret.h"

namespace falvoret {

// The number of pixels that cv::drawContours sets when it draws the closed
// polygon `points` filled (thickness FILLED, line type LINE_8 or 0) on a
// canvas that holds it whole, by the rule ScanLineArea states. Counting
// stops once the count exceeds `limit`, and then some number above `limit`
// is returned. The bounding box's width and height must fit in int32
// (std::length_error otherwise). Memory grows with the number of sides.
//
// Bands of at least `bandRows` rows that only two sides cross are counted
// by floor-sums, shorter ones row by row (the default is about where the
// two cost the same; the largest value counts every row one by one).
constexpr int64_t kTwoSideBandRows = 512;
int64_t CountFilledPixels(const Point* points, size_t count, int64_t limit,
                          int64_t bandRows = kTwoSideBandRows);
int64_t CountFilledPixels(const cv::Point* points, size_t count, int64_t limit,
                          int64_t bandRows = kTwoSideBandRows);

}  // namespace falvoret
