// Directions of rays and the turn between two of them, shared by
// AngleBetweenTwoLine and the line-contour intersection.
#pragma once

#include "falvoret.h"

namespace falvoret {

// Direction of the ray from `vertex` to `end`, in degrees [0, 360) as
// cv::fastAtan2 gives it; a ray of zero length has direction 0. The
// differences are exact (taken in 64 bits) before they go to float.
float RayDirection(Point vertex, Point end) noexcept;

// `direction` minus `reference`, subtracted in float, widened, and brought
// into [0, 360) by adding 360 when negative (a sum that rounds to 360 is 0).
double TurnFrom(float reference, float direction) noexcept;

// The value AngleBetweenTwoLine writes: the turn from the ray to `end2` to
// the ray to `end1`, about `vertex`.
inline double AngleBetweenRays(Point vertex, Point end1, Point end2) noexcept {
    return TurnFrom(RayDirection(vertex, end2), RayDirection(vertex, end1));
}

}  // namespace falvoret
