// The runs strategy's draw: a contour drawing kept as what it leaves near
// the contour, the final grey levels of the pixels its anti-aliased sides
// touch and the spans its fill sets to 255, then cut at 128 into runs.
// Everything else stays 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/pixel_point.hpp"
#include "raster/runs/line_drawing.hpp"

namespace falvoret {
namespace runs {

// The writes of a contour's anti-aliased sides, by row, each row's in
// drawing order. The sides are walked twice, once to count each row's
// writes and once to place them, so that the writes are held once, in 8
// bytes each.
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
    // the value its writes leave on a zeroed canvas. A row whose writes
    // are many for the columns they span is blended on a scratch row, in
    // drawing order as a canvas would, and read back left to right; any
    // other is put in column order first (once: it stays so).
    template <class F>
    void BlendRow(int32_t y, F&& f) {
        if (y < FirstRow() || y >= EndRow()) return;
        ColumnWrite* first = writes_.data() + start_[size_t(y - firstRow_)];
        ColumnWrite* last = writes_.data() + start_[size_t(y - firstRow_) + 1];
        if (first == last) return;
        int32_t lo = first->x, hi = first->x;
        for (const ColumnWrite* w = first; w < last; ++w) {
            lo = std::min(lo, w->x);
            hi = std::max(hi, w->x);
        }
        const uint64_t span = uint64_t(hi - lo) + 1;
        if (span <= kColumnsPerWrite * uint64_t(last - first)) {
            if (row_.size() < span) row_.resize(size_t(span), 0);
            for (const ColumnWrite* w = first; w < last; ++w) {
                uint8_t& v = row_[size_t(w->x - lo)];
                v = uint8_t(BlendToward255(v, w->alpha));
            }
            // A write lifts a pixel to at least 1: the touched ones are not 0.
            for (int32_t x = lo; x <= hi; ++x) {
                uint8_t& v = row_[size_t(x - lo)];
                if (v == 0) continue;
                f(x, int(v));
                v = 0;
            }
            return;
        }
        SortRowByColumn(first, last);
        const ColumnWrite* i = first;
        while (i < last) {
            const int32_t x = i->x;
            int value = 0;
            for (; i < last && i->x == x; ++i) value = BlendToward255(value, i->alpha);
            f(x, value);
        }
    }

private:
    // Below this many columns a write, a scan of the row's columns costs
    // less than putting its writes in column order.
    static constexpr uint64_t kColumnsPerWrite = 16;

    // Column order within one row, keeping the drawing order of each
    // column's writes.
    void SortRowByColumn(ColumnWrite* first, ColumnWrite* last);

    int32_t firstRow_ = 0;
    std::vector<size_t> start_;  // offsets into writes_, which may pass 2^32
    std::vector<ColumnWrite> writes_;
    std::vector<uint8_t> row_;   // the scratch row, all 0 between rows
    std::vector<ColumnWrite> buffer_;
    std::vector<size_t> bounds_;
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
