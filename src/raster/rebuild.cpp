#include "raster/rebuild.hpp"

#include <new>

#include "raster/frame.hpp"
#include "raster/runs/strategy.hpp"
#include "raster/strategy_choice.hpp"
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
    const Route route = runs::PreferredRoute(points, count, params);
    if (route == Route::RunsOnRecords) {
        runs::RebuildOuterContour(points, count, outPoints, outCount, params, runs::MaskStore::Runs);
        return;
    }
    try {
        if (route == Route::RunsOnBytes) {
            runs::RebuildOuterContour(points, count, outPoints, outCount, params, runs::MaskStore::Bytes);
        } else {
            canvas::RebuildOuterContour(points, count, outPoints, outCount, params);
        }
        return;
    } catch (const std::bad_alloc&) {
        // The canvas or the bytes were refused, or memory ran out anywhere
        // after them (the found contours, scoring, a canvas the allocator
        // could not map), and nothing has been written: the runs' records
        // give the same answer in memory that grows with the trace, once
        // the first try has given all of its memory back.
        if (!runs::Handles(params)) throw;
    } catch (const cv::Exception& e) {
        // OpenCV reports its own buffers that cannot be had this way.
        if (e.code != cv::Error::StsNoMem || !runs::Handles(params)) throw;
    }
    // On the records: bytes would need as much as the first try did.
    runs::RebuildOuterContour(points, count, outPoints, outCount, params, runs::MaskStore::Runs);
#endif
}

}  // namespace falvoret
