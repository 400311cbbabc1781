#include "raster/sparse/sparse_drawing.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "raster/sparse/run_mask.hpp"

namespace falvoret {
namespace sparse {
namespace {

struct ColumnWrite {
    int32_t x;
    int32_t alpha;
};

// Column order within one row, keeping the drawing order of each column's
// writes. Rows are mostly a handful of writes: insertion sort, without a
// buffer. A longer row is a few runs already in column order (a side's
// writes on one row move one way), merged pairwise, each merge stable.
void SortRowByColumn(ColumnWrite* first, ColumnWrite* last, std::vector<ColumnWrite>& buffer,
                     std::vector<size_t>& bounds) {
    const size_t n = size_t(last - first);
    if (n <= 48) {
        for (ColumnWrite* i = first + 1; i < last; ++i) {
            const ColumnWrite w = *i;
            ColumnWrite* j = i;
            for (; j > first && (j - 1)->x > w.x; --j) *j = *(j - 1);
            *j = w;
        }
        return;
    }
    bounds.assign(1, 0);
    for (size_t i = 1; i < n; ++i) {
        if (first[i].x < first[i - 1].x) bounds.push_back(i);
    }
    bounds.push_back(n);
    if (bounds.size() == 2) return;
    buffer.resize(n);
    ColumnWrite* from = first;
    ColumnWrite* to = buffer.data();
    const auto byColumn = [](const ColumnWrite& a, const ColumnWrite& b) { return a.x < b.x; };
    while (bounds.size() > 2) {
        size_t kept = 1;
        for (size_t j = 0; j + 1 < bounds.size(); j += 2) {
            const size_t b0 = bounds[j], b1 = bounds[j + 1];
            const size_t b2 = j + 2 < bounds.size() ? bounds[j + 2] : b1;
            std::merge(from + b0, from + b1, from + b1, from + b2, to + b0, byColumn);
            bounds[kept++] = b2;
        }
        bounds.resize(kept);
        std::swap(from, to);
    }
    if (from != first) std::copy(from, from + n, first);
}

// The writes of a contour's anti-aliased sides, by row, each row's in
// drawing order. The sides are walked twice, once to count each row's
// writes and once to place them, so that the writes are held once, in 8
// bytes each.
class RowWrites {
public:
    RowWrites(const std::vector<cv::Point>& contour, int32_t width, int32_t height, bool filled) {
        const auto segments = ContourSegments(contour, filled);
        if (segments.empty()) return;
        // Every write lands within two rows of a side's end rows.
        int64_t lo = contour.front().y, hi = lo;
        for (const cv::Point& p : contour) {
            lo = std::min<int64_t>(lo, p.y);
            hi = std::max<int64_t>(hi, p.y);
        }
        firstRow_ = int32_t(std::max<int64_t>(0, lo - 2));
        const int32_t endRow = int32_t(std::min<int64_t>(height, hi + 3));
        if (endRow <= firstRow_) return;
        start_.assign(size_t(endRow - firstRow_) + 1, 0);
        auto walk = [&](auto&& onWrite) {
            for (const auto& [a, b] : segments) {
                ForEachAntiAliasedWrite(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                        int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width,
                                        height, onWrite);
            }
        };
        const int32_t rows = endRow - firstRow_;
        walk([&](int32_t, int32_t y, int) {
            const int32_t r = y - firstRow_;
            if (r < 0 || r >= rows) throw std::logic_error("anti-aliased write beyond its side's rows");
            ++start_[size_t(r) + 1];
        });
        for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        writes_.resize(start_.back());
        walk([&](int32_t x, int32_t y, int alpha) {
            writes_[start_[size_t(y - firstRow_)]++] = ColumnWrite{x, alpha};
        });
        // Each row's cursor now stands at the next row's start.
        for (size_t i = start_.size() - 1; i > 0; --i) start_[i] = start_[i - 1];
        start_[0] = 0;
    }

    int32_t FirstRow() const { return firstRow_; }
    int32_t EndRow() const { return firstRow_ + int32_t(start_.empty() ? 0 : start_.size() - 1); }

    // Calls f(x, value) for each touched pixel of row y, left to right, with
    // the value its writes leave on a zeroed canvas. A row whose writes
    // are many for the columns they span is blended on a scratch row, in
    // drawing order as a canvas would, and read back left to right; any
    // other is put in column order first.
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
        if (span <= 16 * uint64_t(last - first)) {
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
        SortRowByColumn(first, last, buffer_, bounds_);
        const ColumnWrite* i = first;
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
    std::vector<uint8_t> row_;   // the scratch row, all 0 between rows
    std::vector<ColumnWrite> buffer_;
    std::vector<size_t> bounds_;
    std::vector<ColumnWrite> writes_;
};

}  // namespace

SparseDrawing DrawAntiAliasedContour(const std::vector<cv::Point>& contour, int32_t width,
                                     int32_t height, bool filled) {
    SparseDrawing drawing;
    RowWrites writes(contour, width, height, filled);
    for (int32_t y = writes.FirstRow(); y < writes.EndRow(); ++y) {
        writes.BlendRow(y, [&](int32_t x, int value) { drawing.tinted.push_back(TintedPixel{x, y, value}); });
    }
    if (filled) AppendFillSpans(contour, width, height, drawing.fill);
    return drawing;
}

RunMask ThresholdContourDrawing(const std::vector<cv::Point>& contour, int32_t width, int32_t height,
                                bool filled) {
    std::vector<Span> fill;
    if (filled) AppendFillSpans(contour, width, height, fill);
    RowWrites writes(contour, width, height, filled);
    RunMask mask(width, height);
    std::vector<Run> row;
    std::vector<int32_t> above;  // the row's tinted columns above 128
    size_t f = 0;
    for (int32_t y = 0; y < height; ++y) {
        row.clear();
        above.clear();
        writes.BlendRow(y, [&](int32_t x, int value) {
            if (value > 128) above.push_back(x);
        });
        // Fill spans and tinted pixels, merged by where each begins.
        size_t t = 0;
        while ((f < fill.size() && fill[f].y == y) || t < above.size()) {
            if (f < fill.size() && fill[f].y == y && !(t < above.size() && above[t] < fill[f].x0)) {
                AddSorted(row, fill[f].x0, fill[f].x1 + 1);
                ++f;
            } else {
                AddSorted(row, above[t], above[t] + 1);
                ++t;
            }
        }
        mask.AppendRow(row);
    }
    return mask;
}

int64_t AntiAliasedOutlinePixelCount(const std::vector<cv::Point>& contour, int32_t width,
                                     int32_t height) {
    // Every write has a weight of at least 1, and one such write lifts a
    // zero pixel to at least 1; later writes of 255 never lower it.
    RowWrites writes(contour, width, height, false);
    int64_t total = 0;
    for (int32_t y = writes.FirstRow(); y < writes.EndRow(); ++y) {
        writes.BlendRow(y, [&](int32_t, int) { ++total; });
    }
    return total;
}

bool OutlineMarksAnyPixel(const std::vector<cv::Point>& contour, int32_t width, int32_t height) {
    for (const auto& [a, b] : ContourSegments(contour, false)) {
        bool any = false;
        ForEachAntiAliasedWrite(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width, height,
                                [&](int32_t, int32_t, int) { any = true; });
        if (any) return true;
    }
    return false;
}

}  // namespace sparse
}  // namespace falvoret
