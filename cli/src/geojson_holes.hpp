// Which pixels the holes of a polygon take out of its exterior under
// `geojson area`: those whose point lies inside or on a hole and inside or
// on the exterior, each once however many holes hold it.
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

}  // namespace falvoret_cli
