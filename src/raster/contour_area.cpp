// ContourArea: the pixel count of the filled polygon, row by row.
#include <cstdint>
#include <limits>

#include "boundary/call_frame.hpp"
#include "boundary/point_primitives.hpp"
#include "raster/canvas.hpp"
#include "raster/scan_line_area.hpp"

using namespace falvoret;

FvBool ContourArea(const Point* points, int32_t count, int32_t* area) {
    return CallFrame([&] {
        if (count <= 0 || points == nullptr || area == nullptr) return false;
        // Every row and every column of the box holds a pixel of a side, so a
        // box that does not fit in int32 holds more than INT32_MAX pixels.
        FrameAround(GetPointsBoundingBox(points, count), 0);
        // The count stops as soon as it passes INT32_MAX: such an area has
        // no int32 answer, and no time goes into counting the rest.
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        const int64_t pixels = ScanLineArea(points, size_t(count), kMax);
        if (pixels > kMax) return false;
        *area = static_cast<int32_t>(pixels);
        return true;
    });
}
