// The angle between two rays with a common vertex.
#include "boundary/call_frame.hpp"

using namespace falvoret;

FvBool AngleBetweenTwoLine(Point, Point, Point, double*) {
    return CallFrame([] { return false; });
}
