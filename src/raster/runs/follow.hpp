// The runs strategy's follow: the outer borders of a run mask.
#pragma once

#include <vector>

#include "raster/pixel_point.hpp"
#include "raster/runs/run_mask.hpp"

namespace falvoret {
namespace runs {

// The same list as the canvas strategy's FollowOuterBorders on the mask
// drawn on a canvas: the rule in raster/border_rule.hpp, with the marks of
// followed pixels kept beside the runs, row by row.
std::vector<std::vector<PixelPoint>> FollowOuterBorders(const RunMask& mask);

}  // namespace runs
}  // namespace falvoret
