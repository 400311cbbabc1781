#include "boundary/point_primitives.hpp"

#include <cmath>

namespace falvoret {

BoundingBox GetPointsBoundingBox(const Point* points, int32_t count) noexcept {
    BoundingBox box{points[0].x, points[0].x, points[0].y, points[0].y};
    for (int32_t i = 1; i < count; ++i) {
        const Point p = points[i];
        if (p.x < box.minX) box.minX = p.x;
        if (p.x > box.maxX) box.maxX = p.x;
        if (p.y < box.minY) box.minY = p.y;
        if (p.y > box.maxY) box.maxY = p.y;
    }
    return box;
}

double DistanceBetweenTwoPoint(Point p, Point q) noexcept {
    // The differences are taken in 64 bits so that far-apart points do not
    // wrap; for every difference that fits in int32 this is the same value.
    const float dx = static_cast<float>(static_cast<int64_t>(p.x) - q.x);
    const float dy = static_cast<float>(static_cast<int64_t>(p.y) - q.y);
    const float sum = dx * dx + dy * dy;  // each square and the sum rounded to float
    return static_cast<double>(std::sqrt(sum));
}

}  // namespace falvoret
