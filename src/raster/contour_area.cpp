// ContourArea: the pixel count of the filled polygon.
#include <cstdint>
#include <limits>

#include "boundary/call_frame.hpp"
#include "raster/scan_line_area.hpp"

using namespace falvoret;

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

FvBool ContourArea(const Point* points, int32_t count, int32_t* area) {
    return CallFrame([&] {
        if (count <= 0 || points == nullptr || area == nullptr) return false;
        // Counted by rows, with no canvas: the count stops as soon as it
        // passes INT32_MAX, where the area has no int32 answer; a box wider
        // or taller than int32 (every row and column of which holds a pixel
        // of a side, so more than INT32_MAX pixels) is refused before
        // anything is counted. It costs less
        // than a canvas fill on every polygon measured, scribbles included
        // (area_bench), and its memory grows with the sides.
        const int64_t pixels = ScanLineArea(points, size_t(count), kInt32Max);
        if (pixels > kInt32Max) return false;
        *area = static_cast<int32_t>(pixels);
        return true;
    });
}
