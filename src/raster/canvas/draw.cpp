/*
 * Draws one closed contour in 255, through cv::drawContours or, for a non-empty filled
 * anti-aliased one, as separate sides and then fill spans written straight into the rows.
 */
#include "raster/canvas/draw.hpp"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "raster/runs/line_drawing.hpp"

namespace falvoret {
namespace canvas {

void DrawTrace(cv::Mat& canvas, const std::vector<cv::Point>& contour, DrawingSettings settings) {
    if (!(settings.Filled() && settings.AntiAliased()) || contour.empty()) {
        const std::vector<std::vector<cv::Point>> list{contour};
        cv::drawContours(canvas, list, 0, cv::Scalar(255), settings.thickness, settings.lineType);
        return;
    }
    const int32_t width = canvas.cols, height = canvas.rows;
    for (const auto& [a, b] : runs::ContourSegments(contour, true)) {
        cv::line(canvas, a, b, cv::Scalar(255), 1, cv::LINE_AA);
    }
    runs::ForEachFillSpan(contour, width, height, [&](int32_t y, int32_t x0, int32_t x1) {
        // Both span ends are included, so x0 = 3 and x1 = 5 set three bytes; memset does not clip,
        // so spans must lie within the canvas.
        std::memset(canvas.ptr<uint8_t>(y) + x0, 255, size_t(x1 - x0 + 1));
    });
}

}  // namespace canvas
}  // namespace falvoret
