// Where a drawn line meets a closed contour.
#include "boundary/call_frame.hpp"

using namespace falvoret;

FvBool LineContourIntersection(const Point*, int32_t, Point, Point, int32_t, FvBool,
                               LineContourResult*) {
    return CallFrame([] { return false; });
}
