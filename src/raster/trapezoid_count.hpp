// The pixel count of a band of rows that only two sides of a filled
// 8-connected drawing cross, in time that grows with the logarithm of the
// band's height instead of the height.
#pragma once

#include <cstdint>

namespace falvoret {

struct SideEnds {
    int64_t x0, y0, x1, y1;
};

// Pixels that the filled 8-connected drawing (LINE_8 or line type 0) sets
// on rows [first, last] when the only sides that reach those rows are `a`
// and `b`, and each row lies strictly between both sides' end rows: per row
// the union of each side's line pixels and the span between the two sides'
// fill crossings (the rule of ScanLineArea). Coordinates are relative to
// the box's corner (never negative) and below 2^31.
//
// Each bound of those three intervals moves by a fixed rational step from
// row to row, so between the rows where two bounds pass each other the
// count is a sum of floors of arithmetic progressions, each taken in
// logarithmic time (the classic floor-sum).
int64_t CountTwoSideBand(const SideEnds& a, const SideEnds& b, int64_t first, int64_t last);

}  // namespace falvoret
