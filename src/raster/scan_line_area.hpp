// The pixel count of a filled 8-connected polygon drawing, row by row,
// without a canvas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "falvoret.h"
#include "raster/pixel_point.hpp"

namespace falvoret {

// Bands of at least this many rows that only two sides cross are counted
// by floor-sums (about where the two ways cost the same).
constexpr int64_t kTwoSideBandRows = 512;

// The number of pixels that cv::drawContours sets when it draws the closed
// polygon `points` filled (thickness FILLED, line type LINE_8 or 0) on a
// canvas that holds it whole: row by row, the union of
//  - the sides, drawn as 8-connected lines between consecutive points (the
//    last joined to the first), and
//  - the fill's spans, by the rule in raster/fill_rule.hpp (FillSweep).
// Counted in 64 bits. Time grows with the sides' crossings of the rows
// (not the places where they swap) plus the sides' lengths; a band of at
// least `bandRows` rows that only two sides cross costs the logarithm of
// its height (trapezoid_count.hpp), so a sliver 2^31 - 1 rows tall is
// counted in microseconds. Memory grows with the number of sides. Counting
// stops as soon as the count exceeds `limit`, within the row that passes
// it, and then some number above `limit` is returned. The points may lie
// anywhere in int32 as long as the bounding box's width and height fit in
// int32 (std::length_error otherwise).
int64_t ScanLineArea(const Point* points, size_t count, int64_t limit,
                     int64_t bandRows = kTwoSideBandRows);
int64_t ScanLineArea(const PixelPoint* points, size_t count, int64_t limit,
                     int64_t bandRows = kTwoSideBandRows);

}  // namespace falvoret
