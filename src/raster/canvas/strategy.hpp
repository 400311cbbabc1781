// The canvas strategy: the trace drawn by cv::drawContours on a canvas of
// the whole frame, cut at 128 (after the 5-of-9 vote when smoothed) and
// followed on the canvas. Time and memory grow with the frame's area.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "falvoret.h"
#include "raster/pipeline.hpp"

namespace falvoret {
namespace canvas {

// Frames, draws, cuts (and votes) and follows the input polygon. Throws
// RasterRefused when the frame does not fit in int32 or the call would need
// more memory than the machine can give. When `workingCanvas` is given it
// receives the canvas drawn on, done with once the contours are found,
// which scoring may take over instead of allocating more.
FoundContours FindContours(const Point* points, int32_t count, const RebuildParameters& params,
                           cv::Mat* workingCanvas = nullptr);

// The whole pipeline on this strategy: writes as the dispatcher's
// RebuildOuterContour does, whatever the frame's size.
void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params);

}  // namespace canvas
}  // namespace falvoret
