#include "raster/rebuild.hpp"

#include <new>

#include "raster/frame.hpp"
#include "raster/runs/strategy.hpp"
#if FALVORET_WITH_OPENCV
#include <opencv2/core.hpp>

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
    // Preferred only where the records beat a canvas, so never on bytes.
    if (runs::Preferred(points, count, params)) {
        runs::RebuildOuterContour(points, count, outPoints, outCount, params, runs::MaskStore::Runs);
        return;
    }
    try {
        canvas::RebuildOuterContour(points, count, outPoints, outCount, params);
        return;
    } catch (const std::bad_alloc&) {
        // The canvas was refused, or memory ran out anywhere after it (the
        // found contours, scoring, a canvas the allocator could not map),
        // and nothing has been written: the runs give the same answer in
        // memory that grows with the trace, once the canvas strategy has
        // given all of its memory back.
        if (!runs::Handles(params)) throw;
    } catch (const cv::Exception& e) {
        // OpenCV reports its own buffers that cannot be had this way.
        if (e.code != cv::Error::StsNoMem || !runs::Handles(params)) throw;
    }
    // Not on bytes, which would need as much as the canvas did.
    runs::RebuildOuterContour(points, count, outPoints, outCount, params, runs::MaskStore::Runs);
#endif
}

}  // namespace falvoret
