// The outer boundaries of a run mask, found and listed exactly as
// cv::findContours(RETR_EXTERNAL, CHAIN_APPROX_NONE) finds and lists them
// on the same mask drawn on a canvas.
#pragma once

#include <vector>

#include "raster/pixel_point.hpp"

#include "raster/sparse/run_mask.hpp"

namespace falvoret {
namespace sparse {

// The dependency's rules, reproduced: the mask is scanned row by row from
// the top left with a zero frame around it; a border is followed from the
// first set pixel of a 0-to-set step that no earlier border has marked,
// unless the last marked border pixel met on that row says the step lies
// inside a region already followed; following sweeps the 8 neighbours
// counter-clockwise from the pixel it came from and marks each pixel it
// visits, with a separate mark where the pixel's east neighbour is empty
// and was looked at. Every boundary pixel is listed, starting at the start
// pixel; the borders are listed last found first.
std::vector<std::vector<PixelPoint>> FindExternalContours(const RunMask& mask);

}  // namespace sparse
}  // namespace falvoret
