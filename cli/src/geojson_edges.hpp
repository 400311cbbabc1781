// A rebuilt outline as the pixel edges around the pixels it covers, the way
// whole-slide viewers draw a region: vertices on pixel corners, so that the
// shoelace area of the rings is exactly the outline's pixel count.
#pragma once

#include <cstdint>
#include <vector>

#include "falvoret.h"

namespace falvoret_cli {

// A pixel corner: the top-left corner of pixel (x, y) is (x, y).
struct Corner {
    std::int64_t x;
    std::int64_t y;
    bool operator==(const Corner& other) const { return x == other.x && y == other.y; }
};

// The boundary of the pixels that the rebuilt `outline` (the 8-connected
// outer border of one piece, its last point next to its first) covers when
// filled: rings along pixel edges, in the outline's own turning sense, each
// corner a turn (straight runs merged). Where two of those pixels meet only
// at a corner (a pinch) the boundary would touch itself there; it is cut
// into one ring per piece instead, so that every ring is simple: the first
// ring goes on from the outline's start, the rest follow in the order the
// walk closes them, each starting at its pinch. The rings' shoelace areas
// add up to the pixel count. Throws std::logic_error for an outline whose
// neighbours are not 8-neighbours.
std::vector<std::vector<Corner>> EdgeRings(const std::vector<Point>& outline);

// Whether pixel `pixel` lies inside the closed edge ring (its centre is
// never on a side, so the test is exact).
bool RingHolds(const std::vector<Corner>& ring, Point pixel);

}  // namespace falvoret_cli
