// A pixel of a frame, in frame coordinates. With OpenCV it is cv::Point
// itself, so that contours pass to and from the canvas strategy's OpenCV
// drawing without copies; without OpenCV it is a record of the same layout.
#pragma once

#if FALVORET_WITH_OPENCV
#include <opencv2/core/types.hpp>
#endif

namespace falvoret {

#if FALVORET_WITH_OPENCV
using PixelPoint = cv::Point;
#else
struct PixelPoint {
    int x = 0;
    int y = 0;
    constexpr PixelPoint() = default;
    constexpr PixelPoint(int px, int py) : x(px), y(py) {}
    constexpr bool operator==(const PixelPoint& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const PixelPoint& o) const { return !(*this == o); }
};
#endif

}  // namespace falvoret
