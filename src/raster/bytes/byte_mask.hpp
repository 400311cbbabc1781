// A mask held as one byte a pixel, seen through a plain view: the canvas
// strategy's canvases and the runs strategy's small frames are both read
// and written through it, with or without OpenCV.
#pragma once

#include <cstddef>
#include <cstdint>

namespace falvoret {
namespace bytes {

// height rows of width bytes, row y at data + y * stride. The view owns
// nothing.
struct ByteMask {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;

    uint8_t* Row(int32_t y) const { return data + ptrdiff_t(y) * stride; }
    // The rows and columns [x, x + w) x [y, y + h), which must lie inside.
    ByteMask Inside(int32_t x, int32_t y, int32_t w, int32_t h) const {
        return ByteMask{Row(y) + x, w, h, stride};
    }
};

}  // namespace bytes
}  // namespace falvoret
