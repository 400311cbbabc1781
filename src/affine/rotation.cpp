// Rotation matrices and point transforms.
#include "boundary/call_frame.hpp"

using namespace falvoret;

FvBool GetRotationTransMat(Point, Point, Point, double*) {
    return CallFrame([] { return false; });
}

FvBool RotatePoints(Point, double, int32_t, const Point*, Point*) {
    return CallFrame([] { return false; });
}

FvBool RotateAndScalePoints(const double*, int32_t, const Point*, Point*) {
    return CallFrame([] { return false; });
}
