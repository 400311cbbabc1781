// The rebuild behind the three outline rebuild exports, and the choice of
// strategy that runs it.
#pragma once

#include <cstdint>

#include "falvoret.h"
#include "raster/rebuild_parameters.hpp"

namespace falvoret {

// Frames, draws, votes, follows and chooses; when a contour was chosen,
// writes its points (in the caller's coordinates) and then their number.
// Writes nothing when none was chosen or when anything throws. Takes the
// runs strategy where that is faster, and where a canvas does not fit;
// the canvas strategy otherwise. Both give the same answers.
void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params);

}  // namespace falvoret
