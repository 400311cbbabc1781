// The trace's drawing on the working canvas.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "raster/rebuild_parameters.hpp"

namespace falvoret {
namespace canvas {

// What cv::drawContours leaves on `canvas` (8-bit, one channel) when it
// draws `contour` with the value 255 and `settings`. The filled
// anti-aliased drawing is made here, pixel for pixel the same: its sides
// drawn with cv::line in the dependency's order (the same anti-aliased
// line the filled drawing draws), then its fill spans set to 255, with the
// spans from a sweep whose cost grows with the sides' crossings, where the
// dependency's bubble sort grows with the places they swap (a scribble of
// 3*10^4 points over 2000 x 2000 pixels: about a minute there). Every
// other drawing is the dependency's own.
void DrawTrace(cv::Mat& canvas, const std::vector<cv::Point>& contour, DrawingSettings settings);

}  // namespace canvas
}  // namespace falvoret
