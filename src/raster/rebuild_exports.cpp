// The three outline rebuild exports: one procedure, three sets of settings.
#include "boundary/call_frame.hpp"
#include "raster/rebuild.hpp"
#include "raster/rebuild_parameters.hpp"

using namespace falvoret;

namespace {

// No capacity is passed in, so outPoints must have room for the whole chosen contour, which can
// hold far more than count points: borders are followed pixel by pixel.
FvBool Rebuild(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
               const RebuildParameters& params) {
    return CallFrame([&] {
        // Rejected before any output is touched; the walk over the trace's sides can then rely on
        // at least one point.
        if (count <= 0 || !AllNonNull(points, outPoints, outCount)) return false;
        RebuildOuterContour(points, count, outPoints, outCount, params);
        // Also reached when no contour was chosen: *outCount then keeps the caller's value, so
        // only presetting it reveals that case.
        return true;
    });
}

}  // namespace

FvBool GetContourPointByPoint(const Point* points, int32_t count, Point* outPoints,
                              int32_t* outCount) {
    return Rebuild(points, count, outPoints, outCount, kPointByPointSettings);
}

FvBool GetContourWithLineAA(const Point* points, int32_t count, Point* outPoints,
                            int32_t* outCount) {
    return Rebuild(points, count, outPoints, outCount, kLineAASettings);
}

FvBool GetContourPointByPointEliminateSelfCross(const Point* points, int32_t count,
                                                Point* outPoints, int32_t* outCount) {
    return Rebuild(points, count, outPoints, outCount, kEliminateSelfCrossSettings);
}
