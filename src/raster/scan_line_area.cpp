#include "raster/scan_line_area.hpp"

#include "raster/filled_pixel_count.hpp"

namespace falvoret {

int64_t ScanLineArea(const Point* points, size_t count, int64_t limit) {
    return CountFilledPixels(points, count, limit);
}

int64_t ScanLineArea(const cv::Point* points, size_t count, int64_t limit) {
    return CountFilledPixels(points, count, limit);
}

}  // namespace falvoret
