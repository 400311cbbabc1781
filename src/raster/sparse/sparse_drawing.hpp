// A contour drawing kept as what it leaves near the contour: the final grey
// levels of the pixels its anti-aliased sides touch, and the spans its fill
// sets to 255. Everything else stays 0.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/pixel_point.hpp"

#include "raster/sparse/line_drawing.hpp"

namespace falvoret {
namespace sparse {

struct TintedPixel {
    int32_t x;
    int32_t y;
    int32_t value;  // 1 to 255
};

// drawContours of one contour with value 255 and LINE_AA on a zeroed
// width x height canvas: the sides (`tinted`) and, when `filled`, the fill
// spans drawn over them at 255, row by row.
struct SparseDrawing {
    std::vector<TintedPixel> tinted;
    std::vector<Span> fill;
};
SparseDrawing DrawAntiAliasedContour(const std::vector<PixelPoint>& contour, int32_t width,
                                     int32_t height, bool filled);

class RunMask;

// The same drawing cut at 128 (pixels above it set), as runs, without the
// tinted pixels ever being listed.
RunMask ThresholdContourDrawing(const std::vector<PixelPoint>& contour, int32_t width, int32_t height,
                                bool filled);

// Number of pixels that drawContours of one contour with value 255,
// thickness 1 and LINE_AA sets to non-zero on a zeroed width x height canvas.
int64_t AntiAliasedOutlinePixelCount(const std::vector<PixelPoint>& contour, int32_t width,
                                     int32_t height);

// True when that count is above 0, found without drawing more of the
// outline than its first side that reaches the canvas.
bool OutlineMarksAnyPixel(const std::vector<PixelPoint>& contour, int32_t width, int32_t height);

}  // namespace sparse
}  // namespace falvoret
