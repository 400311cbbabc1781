// A pixel of a canvas or of a run mask, in canvas coordinates. With OpenCV it
// is cv::Point itself, so that contours pass to and from OpenCV's drawing and
// tracing without copies; without OpenCV it is a record of the same layout.
#pragma once

#if FALVORET_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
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

// The line types and the fill thickness of OpenCV's drawing functions, which
// the rebuild settings name (the same values as cv::LINE_8, cv::LINE_AA and
// cv::FILLED; checked where OpenCV is at hand).
constexpr int kDrawLine8 = 8;
constexpr int kDrawLineAA = 16;
constexpr int kDrawFilled = -1;
#if FALVORET_WITH_OPENCV
static_assert(kDrawLine8 == cv::LINE_8 && kDrawLineAA == cv::LINE_AA && kDrawFilled == cv::FILLED,
              "OpenCV's drawing constants");
#endif

}  // namespace falvoret
