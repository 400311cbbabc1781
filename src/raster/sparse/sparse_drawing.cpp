#include "raster/sparse/sparse_drawing.hpp"

#include <algorithm>
#include <cstdlib>

namespace falvoret {
namespace sparse {
namespace {

// Stable bucket order of `items` by row: within a row they keep the order
// they were made in, which for writes is the drawing order.
template <typename T>
std::vector<T> ByRow(const std::vector<T>& items) {
    if (items.empty()) return {};
    int32_t minY = items.front().y, maxY = items.front().y;
    for (const T& t : items) {
        minY = std::min(minY, t.y);
        maxY = std::max(maxY, t.y);
    }
    std::vector<uint32_t> start(size_t(int64_t{maxY} - minY) + 2, 0);
    for (const T& t : items) ++start[size_t(t.y - minY) + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<T> sorted(items.size());
    for (const T& t : items) sorted[start[size_t(t.y - minY)]++] = t;
    return sorted;
}

// Number of pixels covered by inclusive spans, overlapping or not.
int64_t CoveredPixels(std::vector<Span>& spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    int64_t total = 0;
    size_t i = 0;
    while (i < spans.size()) {
        const int32_t y = spans[i].y;
        int64_t lo = spans[i].x0, hi = spans[i].x1;
        for (++i; i < spans.size() && spans[i].y == y; ++i) {
            if (spans[i].x0 > hi + 1) {
                total += hi - lo + 1;
                lo = spans[i].x0;
                hi = spans[i].x1;
            } else {
                hi = std::max<int64_t>(hi, spans[i].x1);
            }
        }
        total += hi - lo + 1;
    }
    return total;
}

// Column order within one row, keeping the drawing order of each column's
// writes. Rows are mostly a handful of writes: insertion sort, without the
// buffer a stable sort allocates.
void SortRowByColumn(AlphaWrite* first, AlphaWrite* last) {
    if (last - first > 48) {
        std::stable_sort(first, last, [](const AlphaWrite& a, const AlphaWrite& b) { return a.x < b.x; });
        return;
    }
    for (AlphaWrite* i = first + 1; i < last; ++i) {
        const AlphaWrite w = *i;
        AlphaWrite* j = i;
        for (; j > first && (j - 1)->x > w.x; --j) *j = *(j - 1);
        *j = w;
    }
}

}  // namespace

std::vector<TintedPixel> BlendWrites(const std::vector<AlphaWrite>& writes) {
    std::vector<AlphaWrite> sorted = ByRow(writes);
    std::vector<TintedPixel> pixels;
    size_t i = 0;
    while (i < sorted.size()) {
        size_t rowEnd = i;
        while (rowEnd < sorted.size() && sorted[rowEnd].y == sorted[i].y) ++rowEnd;
        SortRowByColumn(sorted.data() + i, sorted.data() + rowEnd);
        while (i < rowEnd) {
            const int32_t x = sorted[i].x;
            int value = 0;
            for (; i < rowEnd && sorted[i].x == x; ++i) value = BlendToward255(value, sorted[i].alpha);
            pixels.push_back(TintedPixel{x, sorted[i - 1].y, value});
        }
    }
    return pixels;
}

namespace {

std::vector<AlphaWrite> AntiAliasedWrites(const std::vector<cv::Point>& contour, int32_t width,
                                          int32_t height, bool filled) {
    // At most three writes per step along each side's major axis, and
    // two steps more per side.
    size_t steps = 0;
    for (size_t i = 0; i < contour.size(); ++i) {
        const cv::Point d = contour[(i + 1) % contour.size()] - contour[i];
        steps += size_t(std::max(std::abs(int64_t{d.x}), std::abs(int64_t{d.y}))) + 2;
    }
    std::vector<AlphaWrite> writes;
    writes.reserve(3 * (steps + 2));
    for (const auto& [a, b] : ContourSegments(contour, filled)) {
        AppendAntiAliasedWrites(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width, height,
                                writes);
    }
    return writes;
}

}  // namespace

SparseDrawing DrawAntiAliasedContour(const std::vector<cv::Point>& contour, int32_t width,
                                     int32_t height, bool filled) {
    SparseDrawing drawing;
    drawing.tinted = BlendWrites(AntiAliasedWrites(contour, width, height, filled));
    if (filled) AppendFillSpans(contour, width, height, drawing.fill);
    return drawing;
}

int64_t AntiAliasedOutlinePixelCount(const std::vector<cv::Point>& contour, int32_t width,
                                     int32_t height) {
    // Every write has a weight of at least 1, and one such write lifts a
    // zero pixel to at least 1; later writes of 255 never lower it.
    std::vector<AlphaWrite> writes = ByRow(AntiAliasedWrites(contour, width, height, false));
    int64_t total = 0;
    size_t i = 0;
    std::vector<int32_t> xs;
    while (i < writes.size()) {
        const int32_t y = writes[i].y;
        xs.clear();
        for (; i < writes.size() && writes[i].y == y; ++i) xs.push_back(writes[i].x);
        std::sort(xs.begin(), xs.end());
        total += std::unique(xs.begin(), xs.end()) - xs.begin();
    }
    return total;
}

bool OutlineMarksAnyPixel(const std::vector<cv::Point>& contour, int32_t width, int32_t height) {
    std::vector<AlphaWrite> writes;
    for (const auto& [a, b] : ContourSegments(contour, false)) {
        AppendAntiAliasedWrites(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width, height,
                                writes);
        if (!writes.empty()) return true;
    }
    return false;
}

int64_t FilledPixelCount(const std::vector<cv::Point>& contour, int32_t width, int32_t height) {
    std::vector<cv::Point> sides;
    for (const auto& [a, b] : ContourSegments(contour, true)) {
        AppendEightConnectedPixels(a, b, width, height, sides);
    }
    std::vector<Span> spans;
    AppendFillSpans(contour, width, height, spans);
    spans.reserve(spans.size() + sides.size());
    for (const cv::Point& p : sides) spans.push_back(Span{p.y, p.x, p.x});
    return CoveredPixels(spans);
}

}  // namespace sparse
}  // namespace falvoret
