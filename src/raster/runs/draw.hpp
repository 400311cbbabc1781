// The runs strategy's draw: a contour drawing kept as what it leaves near
// the contour, the final grey levels of the pixels its anti-aliased sides
// touch and the spans its fill sets to 255, then cut at 128 into runs.
// Everything else stays 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/bytes/byte_mask.hpp"
#include "raster/pixel_point.hpp"
#include "raster/runs/line_drawing.hpp"

namespace falvoret {
namespace runs {

// The writes of a contour's anti-aliased sides, by row, each row's in
// drawing order. Each row's room is bounded first from the sides' walks
// (at most three writes a step, on rows known from the walk's start and
// slope, a side's row at a time) and the sides are then walked once, each
// write placed in its row's room, so that the writes are held once, in 8
// bytes each.
class RowWrites {
public:
    struct ColumnWrite {
        int32_t x;
        int32_t alpha;
    };

    RowWrites(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled);

    int32_t FirstRow() const { return firstRow_; }
    int32_t EndRow() const { return firstRow_ + int32_t(end_.size()); }

    // Calls f(x, value) for each touched pixel of row y, left to right, with
    // the value its writes leave on a zeroed canvas. A row whose writes
    // are many for the columns they span is blended on a scratch row, in
    // drawing order as a canvas would, and read back left to right; any
    // other is put in column order first (once: it stays so).
    template <class F>
    void BlendRow(int32_t y, F&& f) {
        if (y < FirstRow() || y >= EndRow()) return;
        ColumnWrite* first = writes_.get() + start_[size_t(y - firstRow_)];
        ColumnWrite* last = writes_.get() + end_[size_t(y - firstRow_)];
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
    // Each row's writes are writes_[start_[r], end_[r]) (offsets may pass
    // 2^32); the room up to start_[r + 1] that the bound left over is not
    // read.
    std::vector<size_t> start_, end_;
    std::unique_ptr<ColumnWrite[]> writes_;
    std::vector<uint8_t> row_;   // the scratch row, all 0 between rows
    std::vector<ColumnWrite> buffer_;
    std::vector<size_t> bounds_;
};

class RunMask;

// drawContours of one contour with value 255 and LINE_AA on a zeroed
// width x height canvas (its fill spans drawn over the sides at 255 when
// `filled`), cut at 128 (pixels above it set), as runs: on whichever of the
// two stores below needs less memory.
RunMask DrawCut(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled);

// The same, its sides' writes held by row (RowWrites): memory grows with
// the trace's steps and the rows, not the frame's area.
RunMask DrawCutOnRows(const std::vector<PixelPoint>& contour, int32_t width, int32_t height,
                      bool filled);

// The same, drawn on a canvas of the frame's bytes, each write blended where
// it lands: for a trace whose writes would take more room than the frame's
// pixels (dense scribbles, many small pieces on a small frame).
RunMask DrawCutOnCanvas(const std::vector<PixelPoint>& contour, int32_t width, int32_t height,
                        bool filled);

// drawContours of one contour with value 255 and LINE_AA (its fill spans
// drawn over the sides at 255 when `filled`) on `canvas`, zeroed by the
// caller, each write blended where it lands; nothing is cut.
void DrawOnBytes(const std::vector<PixelPoint>& contour, const bytes::ByteMask& canvas, bool filled);

// Number of pixels that drawContours of one contour with value 255,
// thickness 1 and LINE_AA sets to non-zero on a zeroed width x height canvas.
int64_t AntiAliasedOutlinePixelCount(const std::vector<PixelPoint>& contour, int32_t width,
                                     int32_t height);

// True when that count is above 0, found without drawing more of the
// outline than its first side that reaches the canvas.
bool OutlineMarksAnyPixel(const std::vector<PixelPoint>& contour, int32_t width, int32_t height);

}  // namespace runs
}  // namespace falvoret
