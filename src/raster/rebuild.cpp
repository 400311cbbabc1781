#include "raster/rebuild.hpp"

#include "raster/frame.hpp"
#include "raster/runs/strategy.hpp"
#if FALVORET_WITH_OPENCV
#include "raster/canvas/strategy.hpp"
#endif

namespace falvoret {

void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& params) {
#if !FALVORET_WITH_OPENCV
    // No canvases without OpenCV: the runs answer every trace, with the
    // canvas strategy's bytes.
    runs::RebuildOuterContour(points, count, outPoints, outCount, params);
#else
    if (runs::Preferred(points, count, params)) {
        runs::RebuildOuterContour(points, count, outPoints, outCount, params);
        return;
    }
    try {
        canvas::RebuildOuterContour(points, count, outPoints, outCount, params);
    } catch (const RasterRefused&) {
        // The canvas did not fit, and nothing has been written: the runs
        // give the same answer in memory that grows with the trace.
        if (!runs::Handles(params)) throw;
        runs::RebuildOuterContour(points, count, outPoints, outCount, params);
    }
#endif
}

}  // namespace falvoret
