/*
 * Draws one contour: filled anti-aliased settings go through the sparse path's own side writes and
 * fill spans, the rest, and an empty contour, through cv::drawContours.
 */
#include "raster/trace_drawing.hpp"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "raster/sparse/line_drawing.hpp"

namespace falvoret {

void DrawTrace(cv::Mat& canvas, const std::vector<cv::Point>& contour, DrawingSettings settings) {
    if (!(settings.Filled() && settings.AntiAliased()) || contour.empty()) {
        const std::vector<std::vector<cv::Point>> list{contour};
        cv::drawContours(canvas, list, 0, cv::Scalar(255), settings.thickness, settings.lineType);
        return;
    }
    const int32_t width = canvas.cols, height = canvas.rows;
    // Coordinates are widened to 64 bits before the fixed-point scaling, so the product is not
    // formed in 32 bits.
    for (const auto& [a, b] : sparse::ContourSegments(contour, true)) {
        sparse::ForEachAntiAliasedWrite(
            int64_t{a.x} * sparse::kFixedOne, int64_t{a.y} * sparse::kFixedOne, int64_t{b.x} * sparse::kFixedOne,
            int64_t{b.y} * sparse::kFixedOne, width, height, [&](int32_t x, int32_t y, int alpha) {
                uint8_t& pixel = canvas.ptr<uint8_t>(y)[x];
                pixel = uint8_t(sparse::BlendToward255(pixel, alpha));
            });
    }
    // Spans follow the sides and store 255 outright, so a pixel both touch ends at 255. Both ends
    // are included: 3 to 5 sets three bytes.
    sparse::ForEachFillSpan(contour, width, height, [&](int32_t y, int32_t x0, int32_t x1) {
        std::memset(canvas.ptr<uint8_t>(y) + x0, 255, size_t(x1 - x0 + 1));
    });
}

}  // namespace falvoret
