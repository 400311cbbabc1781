// The runs strategy's draw: a contour drawing kept as what it leaves near
// the contour, the final grey levels of the pixels its anti-aliased sides
// touch and the spans its fill sets to 255, then cut at 128 into runs.
// Everything else stays 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/pixel_point.hpp"
#include "raster/runs/line_drawing.hpp"

namespace falvoret {
namespace runs {

// The writes of a contour's anti-aliased sides, by row, each row in column
// order and each column's writes in drawing order. The sides are walked
// twice, once to count each row's writes and once to place them, so that
// the writes are held once, in 8 bytes each.
class RowWrites {
public:
    struct ColumnWrite {
        int32_t x;
        int32_t alpha;
    };

    RowWrites(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled);

    int32_t FirstRow() const { return firstRow_; }
    int32_t EndRow() const { return firstRow_ + int32_t(start_.empty() ? 0 : start_.size() - 1); }

    // Calls f(x, value) for each touched pixel of row y, left to right, with
    // the value its writes leave on a zeroed canvas.
    template <class F>
    void BlendRow(int32_t y, F&& f) const {
        if (y < FirstRow() || y >= EndRow()) return;
        const ColumnWrite* i = writes_.data() + start_[size_t(y - firstRow_)];
        const ColumnWrite* last = writes_.data() + start_[size_t(y - firstRow_) + 1];
        while (i < last) {
            const int32_t x = i->x;
            int value = 0;
            for (; i < last && i->x == x; ++i) value = BlendToward255(value, i->alpha);
            f(x, value);
        }
    }

private:
    int32_t firstRow_ = 0;
    std::vector<size_t> start_;  // offsets into writes_, which may pass 2^32
    std::vector<ColumnWrite> writes_;
};

class RunMask;

// drawContours of one contour with value 255 and LINE_AA on a zeroed
// width x height canvas (its fill spans drawn over the sides at 255 when
// `filled`), cut at 128 (pixels above it set), as runs, without the tinted
// pixels ever being listed.
RunMask DrawCut(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled);

// Number of pixels that drawContours of one contour with value 255,
// thickness 1 and LINE_AA sets to non-zero on a zeroed width x height canvas.
int64_t AntiAliasedOutlinePixelCount(const std::vector<PixelPoint>& contour, int32_t width,
                                     int32_t height);

// True when that count is above 0, found without drawing more of the
// outline than its first side that reaches the canvas.
bool OutlineMarksAnyPixel(const std::vector<PixelPoint>& contour, int32_t width, int32_t height);

}  // namespace runs
}  // namespace falvoret
