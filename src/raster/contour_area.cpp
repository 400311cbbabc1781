// ContourArea: the pixel count of the filled polygon.
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "boundary/call_frame.hpp"
#include "boundary/point_primitives.hpp"
#include "raster/frame.hpp"
#include "raster/scan_line_area.hpp"

#if FALVORET_WITH_OPENCV
#include <opencv2/imgproc.hpp>

#include "raster/canvas/canvas.hpp"
#endif

using namespace falvoret;

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

#if FALVORET_WITH_OPENCV

// Rows crossed by the sides, summed: the work of a row-by-row count.
uint64_t SideRows(const Point* points, int32_t count) {
    uint64_t rows = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t dy = int64_t{points[(i + 1) % count].y} - points[i].y;
        rows += uint64_t(dy < 0 ? -dy : dy) + 1;
    }
    return rows;
}

// A small box whose rows dozens of sides cross, with a few thousand sides at
// most, is cheaper to draw: OpenCV's fill keeps its crossings in order from
// row to row, where the row count sorts them afresh (a scribble of 1000
// points over 2000 x 2000 pixels: 51 ms counted by rows, 8 ms drawn; 3000
// points: 178 ms and about 80 ms). Past some 4000 sides the fill's bubble
// sort loses (10000 points: 2.7 s drawn, 0.7 s by rows). Both give the same
// pixels.
bool DrawingIsCheaper(const Frame& frame, const Point* points, int32_t count) {
    constexpr uint64_t kSmallCanvas = uint64_t{64} << 20;
    constexpr int32_t kFewSides = 4000;
    const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
    constexpr uint64_t kManyCrossingsPerRow = 32;
    return count <= kFewSides && pixels <= kSmallCanvas &&
           SideRows(points, count) >= kManyCrossingsPerRow * uint64_t(frame.height);
}

int64_t DrawnArea(const Point* points, int32_t count, const Frame& frame) {
    const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(points, count, frame)};
    cv::Mat canvas = canvas::MakeCanvas(frame);
    cv::drawContours(canvas, polygon, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    return canvas::CountNonZeroWide(canvas);
}
#endif

}  // namespace

FvBool ContourArea(const Point* points, int32_t count, int32_t* area) {
    return CallFrame([&] {
        if (count <= 0 || points == nullptr || area == nullptr) return false;
        // Every row and every column of the box holds a pixel of a side, so a
        // box that does not fit in int32 holds more than INT32_MAX pixels.
        const Frame frame = FrameAround(GetPointsBoundingBox(points, count), 0);
        // Counted by rows, the count stops as soon as it passes INT32_MAX:
        // such an area has no int32 answer, and no time goes into the rest.
        int64_t pixels = -1;
#if FALVORET_WITH_OPENCV
        if (DrawingIsCheaper(frame, points, count)) {
            try {
                pixels = DrawnArea(points, count, frame);
            } catch (const std::bad_alloc&) {
                // No room for the canvas: counting by rows needs none.
            }
        }
#else
        (void)frame;  // no canvas without OpenCV: always counted by rows
#endif
        if (pixels < 0) pixels = ScanLineArea(points, size_t(count), kInt32Max);
        if (pixels > kInt32Max) return false;
        *area = static_cast<int32_t>(pixels);
        return true;
    });
}
