#include "raster/runs/draw.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "raster/runs/run_mask.hpp"

namespace falvoret {
namespace runs {
namespace {

using ColumnWrite = RowWrites::ColumnWrite;

}  // namespace

// Rows are mostly a handful of writes: insertion sort, without a buffer. A
// longer row is a few runs already in column order (a side's writes on one
// row move one way), merged pairwise, each merge stable.
void RowWrites::SortRowByColumn(ColumnWrite* first, ColumnWrite* last) {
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
    bounds_.assign(1, 0);
    for (size_t i = 1; i < n; ++i) {
        if (first[i].x < first[i - 1].x) bounds_.push_back(i);
    }
    bounds_.push_back(n);
    if (bounds_.size() == 2) return;
    buffer_.resize(n);
    ColumnWrite* from = first;
    ColumnWrite* to = buffer_.data();
    const auto byColumn = [](const ColumnWrite& a, const ColumnWrite& b) { return a.x < b.x; };
    while (bounds_.size() > 2) {
        size_t kept = 1;
        for (size_t j = 0; j + 1 < bounds_.size(); j += 2) {
            const size_t b0 = bounds_[j], b1 = bounds_[j + 1];
            const size_t b2 = j + 2 < bounds_.size() ? bounds_[j + 2] : b1;
            std::merge(from + b0, from + b1, from + b1, from + b2, to + b0, byColumn);
            bounds_[kept++] = b2;
        }
        bounds_.resize(kept);
        std::swap(from, to);
    }
    if (from != first) std::copy(from, from + n, first);
}

RowWrites::RowWrites(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled) {
    const auto segments = ContourSegments(contour, filled);
    if (segments.empty()) return;
    // Every write lands within two rows of a side's end rows.
    int64_t lo = contour.front().y, hi = lo;
    for (const PixelPoint& p : contour) {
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

RunMask DrawCut(const std::vector<PixelPoint>& contour, int32_t width, int32_t height,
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

int64_t AntiAliasedOutlinePixelCount(const std::vector<PixelPoint>& contour, int32_t width,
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

bool OutlineMarksAnyPixel(const std::vector<PixelPoint>& contour, int32_t width, int32_t height) {
    for (const auto& [a, b] : ContourSegments(contour, false)) {
        bool any = false;
        ForEachAntiAliasedWrite(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width, height,
                                [&](int32_t, int32_t, int) { any = true; });
        if (any) return true;
    }
    return false;
}

}  // namespace runs
}  // namespace falvoret
