// Point primitives shared by several exports.
#pragma once

#include "falvoret.h"

namespace falvoret {

// Inclusive integer bounds of a point array; x bounds first, then y.
struct BoundingBox {
    int32_t minX;
    int32_t maxX;
    int32_t minY;
    int32_t maxY;
};

// Bounds of `count` points. Precondition: count >= 1 (the first point is read
// whatever count is).
BoundingBox GetPointsBoundingBox(const Point* points, int32_t count) noexcept;

// Euclidean distance computed in single precision and widened to double:
// (0,0)-(1,1) is 1.4142135381698608, not sqrt(2) in double. Callers compare
// these values with tolerances, and their decisions at the limits depend on
// the single-precision rounding.
double DistanceBetweenTwoPoint(Point p, Point q) noexcept;

}  // namespace falvoret
