// The three outline rebuild exports.
#include "boundary/call_frame.hpp"

using namespace falvoret;

FvBool GetContourPointByPoint(const Point*, int32_t, Point*, int32_t*) {
    return CallFrame([] { return false; });
}

FvBool GetContourWithLineAA(const Point*, int32_t, Point*, int32_t*) {
    return CallFrame([] { return false; });
}

FvBool GetContourPointByPointEliminateSelfCross(const Point*, int32_t, Point*, int32_t*) {
    return CallFrame([] { return false; });
}
