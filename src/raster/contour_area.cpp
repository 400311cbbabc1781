// ContourArea: the raster pixel count of a filled polygon.
#include <cstdint>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "boundary/call_frame.hpp"
#include "boundary/point_primitives.hpp"
#include "raster/canvas.hpp"

using namespace falvoret;

FvBool ContourArea(const Point* points, int32_t count, int32_t* area) {
    return CallFrame([&] {
        if (count <= 0 || points == nullptr || area == nullptr) return false;
        const CanvasFrame frame = FrameAround(GetPointsBoundingBox(points, count), 0);
        const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(points, count, frame)};
        cv::Mat canvas = MakeCanvas(frame);
        cv::drawContours(canvas, polygon, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        // countNonZero counts in int and wraps beyond 2^31 - 1 pixels, which
        // a canvas this machine can hold may have; such an area has no
        // int32 answer.
        const int64_t pixels = CountNonZeroWide(canvas, std::numeric_limits<int>::max());
        if (pixels > std::numeric_limits<int32_t>::max()) return false;
        *area = static_cast<int32_t>(pixels);
        return true;
    });
}
