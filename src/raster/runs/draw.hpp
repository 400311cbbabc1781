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
#include "raster/runs/run_mask.hpp"

namespace falvoret {
namespace runs {

// The writes of a contour's anti-aliased sides, by row, each row's in
// drawing order. Each row's room is bounded first from the sides' walks
// (at most three writes a step, on rows known from the walk's start and
// slope, a side's row at a time) and the sides are then walked once, each
// write placed in its row's room, so that the writes are held once.
class RowWrites {
public:
    RowWrites(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled);

    int32_t FirstRow() const { return firstRow_; }
    int32_t EndRow() const { return firstRow_ + int32_t(end_.size()); }

    // Calls f(x, value) for each touched pixel of row y, left to right, with
    // the value its writes leave on a zeroed canvas.
    template <class F>
    void BlendRow(int32_t y, F&& f) {
        VisitRow(y, [&](int32_t lo, const uint8_t* values, size_t n) {
            // A write lifts a pixel to at least 1: the touched ones are not 0.
            for (size_t i = 0; i < n; ++i) {
                if (values[i] != 0) f(lo + int32_t(i), int(values[i]));
            }
        });
    }

    // Appends to `out` the runs of row y whose values are above 128, left
    // to right, each run whole.
    void CutRow(int32_t y, std::vector<Run>& out);

private:
    // Consecutive writes of a row at most this many columns apart belong to
    // one stretch of a side.
    static constexpr int32_t kStretchGap = 4;
    // Below this many columns a write, a scan of the columns a row's writes
    // span costs less than putting their stretches in order.
    static constexpr uint64_t kColumnsPerWrite = 16;

    // Columns [lo, hi] that consecutive writes of a row span.
    struct Stretch {
        int32_t lo, hi;
    };

    // Row y's values, as dense(lo, values, n) for each cluster of its
    // touched columns (values of columns lo on, 0 where untouched), left to
    // right, clusters apart from one another by an untouched column. The
    // row's writes are blended on the scratch row in drawing order, as a
    // canvas would, and cut into stretches, each dense in the columns it
    // spans; stretches that overlap or touch make a cluster.
    template <class Dense>
    void VisitRow(int32_t y, Dense&& dense) {
        if (y < FirstRow() || y >= EndRow()) return;
        const size_t from = start_[size_t(y - firstRow_)];
        const uint32_t* columns = columns_.get() + from;
        const uint8_t* alphas = alphas_.get() + from;
        const size_t n = end_[size_t(y - firstRow_)] - from;
        if (n == 0) return;
        stretches_.clear();
        const int32_t x0 = firstColumn_ + int32_t(columns[0]);
        Stretch s{x0, x0};
        int32_t before = x0, lo = before, hi = before;
        for (size_t i = 0; i < n; ++i) {
            uint8_t& v = row_[columns[i]];
            const int32_t x = firstColumn_ + int32_t(columns[i]);
            v = uint8_t(BlendToward255(v, alphas[i]));
            if (x > before + kStretchGap || x < before - kStretchGap) {
                stretches_.push_back(s);
                s = Stretch{x, x};
            } else {
                s.lo = std::min(s.lo, x);
                s.hi = std::max(s.hi, x);
            }
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            before = x;
        }
        stretches_.push_back(s);
        if (uint64_t(hi - lo) + 1 <= kColumnsPerWrite * uint64_t(n)) {
            // Writes many for the columns they span: those columns are read
            // whole, with no need to order the stretches.
            stretches_.assign(1, Stretch{lo, hi});
        } else if (stretches_.size() > 1) {
            std::sort(stretches_.begin(), stretches_.end(),
                      [](const Stretch& a, const Stretch& b) { return a.lo < b.lo; });
        }
        for (size_t c = 0; c < stretches_.size();) {
            const int32_t lo = stretches_[c].lo;
            int32_t hi = stretches_[c].hi;
            for (++c; c < stretches_.size() && stretches_[c].lo <= hi + 1; ++c) {
                hi = std::max(hi, stretches_[c].hi);
            }
            const size_t span = size_t(hi - lo) + 1;
            uint8_t* values = row_.data() + (lo - firstColumn_);
            dense(lo, values, span);
            std::fill(values, values + span, uint8_t{0});
        }
    }

    int32_t firstRow_ = 0;
    // Each row's writes are [start_[r], end_[r]) of columns_ (from
    // firstColumn_) and alphas_ (offsets may pass 2^32); the room up to
    // start_[r + 1] that the bound left over is not read. Five bytes a
    // write: a trace of many short sides makes many.
    std::vector<size_t> start_, end_;
    std::unique_ptr<uint32_t[]> columns_;
    std::unique_ptr<uint8_t[]> alphas_;
    // The scratch row, from column firstColumn_ to the last a write may
    // reach; all 0 between rows.
    int32_t firstColumn_ = 0;
    std::vector<uint8_t> row_;
    std::vector<Stretch> stretches_;
};

// Whether a drawing of `steps` steps is held on a canvas of the frame's
// `pixels` rather than by row: its writes (at most three a step, reckoned
// at 8 bytes each) would take more room than the pixels.
constexpr bool DrawsOnCanvas(uint64_t pixels, uint64_t steps) { return pixels < 3 * 8 * steps; }

// drawContours of one contour with value 255 and LINE_AA on a zeroed
// width x height canvas (its fill spans drawn over the sides at 255 when
// `filled`), cut at 128 (pixels above it set), as runs: on whichever of the
// two stores below needs less memory (DrawsOnCanvas).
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
