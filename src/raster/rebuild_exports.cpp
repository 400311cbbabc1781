// The three outline rebuild exports: one procedure, three sets of settings.
#include "boundary/call_frame.hpp"
#include "raster/rebuild_settings.hpp"
#if FALVORET_WITH_OPENCV
#include "raster/rebuild_outer_contour.hpp"
#else
#include "raster/sparse/sparse_rebuild.hpp"
#endif

using namespace falvoret;

namespace {

FvBool Rebuild(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
               const RebuildParameters& params) {
    return CallFrame([&] {
        if (count <= 0 || !AllNonNull(points, outPoints, outCount)) return false;
#if FALVORET_WITH_OPENCV
        RebuildOuterContour(points, count, outPoints, outCount, params);
#else
        // No canvases without OpenCV: the canvas-free path answers every
        // trace, with the canvas procedure's bytes.
        sparse::RebuildOuterContourSparse(points, count, outPoints, outCount, params);
#endif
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
