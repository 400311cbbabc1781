// The angle between two rays with a common vertex.
#include "affine/angle.hpp"

#include <cstdint>

#include "affine/transform_arithmetic.hpp"
#include "boundary/call_frame.hpp"

#if FALVORET_WITH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace falvoret {

float RayDirection(Point vertex, Point end) noexcept {
    // In 64 bits the difference of two int32 never wraps; for every
    // difference that fits in int32 it is the same value.
    const float x = static_cast<float>(static_cast<int64_t>(end.x) - vertex.x);
    const float y = static_cast<float>(static_cast<int64_t>(end.y) - vertex.y);
#if FALVORET_WITH_OPENCV
    return cv::fastAtan2(y, x);
#else
    return FastAtan2(y, x);
#endif
}

double TurnFrom(float reference, float direction) noexcept {
    double turn = static_cast<double>(direction - reference);
    if (turn < 0.0) turn += 360.0;
    // A negative turn smaller than half a step of double at 360 (two nearly
    // equal directions, e.g. rays to (570000064, 1) and (570000000, 1))
    // rounds up to 360 itself; on the circle that is 0, and 360 is outside
    // the promised range.
    if (turn >= 360.0) turn = 0.0;
    return turn;
}

}  // namespace falvoret

using namespace falvoret;

FvBool AngleBetweenTwoLine(Point vertex, Point end1, Point end2, double* angle) {
    return CallFrame([&] {
        if (!AllNonNull(angle)) return false;
        *angle = AngleBetweenRays(vertex, end1, end2);
        return true;
    });
}
