// The holes of a polygon against its exterior, counted from the rings'
// runs of pixels on a row: which pixels the holes take out of the exterior
// under `geojson area`, and which holes a rebuilt outline still holds.
#pragma once

#include <cstdint>
#include <vector>

#include "falvoret.h"

namespace falvoret_cli {

// The number of pixels (x, y) whose point lies inside or on one of the
// `holes` and inside or on `exterior` (closed polygons of pixels), exact in
// integer arithmetic. Counted row by row over the holes' rows, in bands of
// rows: time grows with the rings' sides and rows, memory with their sides
// and a band's runs, not with their box.
std::int64_t PixelsInHoles(const std::vector<Point>& exterior, const std::vector<std::vector<Point>>& holes);

// For each of the `holes`, whether every vertex of it lies inside `outline`
// (a closed polygon, even-odd) or on one of its sides, exact in integer
// arithmetic; an empty hole is held, an empty outline holds nothing. Looked
// up in the outline's runs on the vertices' rows alone: time grows with the
// vertices, the outline's sides and the times a side meets one of those
// rows (at most twice a side for an outline of one-pixel steps), not with
// vertices times sides.
std::vector<bool> HolesInsideOrOn(const std::vector<Point>& outline, const std::vector<std::vector<Point>>& holes);

}  // namespace falvoret_cli
