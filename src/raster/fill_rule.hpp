// The fill rule of a filled polygon drawing, as cv::drawContours and
// cv::fillPoly apply it, swept row by row without a canvas. It has two
// uses: ScanLineArea counts the pixels, the runs strategy keeps the spans.
//
// A side from its upper to its lower end crosses rows [upper, lower); its
// crossing starts at the upper end's x in fixed point with 16 fraction
// bits and moves by the slope dx/dy, truncated toward zero, each row.
// Horizontal sides cross no row. On each row the crossings, sorted, are
// paired in order (first with second, third with fourth...) and each pair
// fills [ceil(left), floor(right)] when that is not empty; spans of one row
// come left to right and may touch or overlap by a pixel. The sides
// themselves, which the drawing draws before the fill, are not included.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace falvoret {

// Side i of a closed polygon (from point i to point i + 1, the last to the
// first) and the row it starts on, relative to the polygon's top row: 8
// bytes a side, so that a sweep can meet the sides in order of their upper
// rows and make each only when it starts.
struct SideStart {
    uint32_t top;
    uint32_t index;
};

// The polygon's sides by upper row, then by index. `minY` is the polygon's
// top row; its height must fit in uint32, its number of sides too.
template <class P>
std::vector<SideStart> SidesByUpperRow(const P* points, size_t count, int64_t minY) {
    if (count > UINT32_MAX) throw std::length_error("more sides than a row count indexes");
    std::vector<SideStart> starts(count);
    for (size_t i = 0; i < count; ++i) {
        const int64_t y0 = points[i].y, y1 = points[i + 1 == count ? 0 : i + 1].y;
        starts[i] = {uint32_t(std::min(y0, y1) - minY), uint32_t(i)};
    }
    std::sort(starts.begin(), starts.end(), [](const SideStart& a, const SideStart& b) {
        return a.top < b.top || (a.top == b.top && a.index < b.index);
    });
    return starts;
}

// The crossings of the sides that cross the current row. Rows come one
// after another; each side enters on its upper row, before that row's
// spans are asked for.
class FillSweep {
public:
    static constexpr int kFixedShift = 16;  // fraction bits of the crossings
    static constexpr int64_t kFixedOne = int64_t{1} << kFixedShift;

    // The side from (x0, y0) to (x1, y1) joins on its upper row; a
    // horizontal side crosses no row and is left out. Its extents must fit
    // in int32.
    void Enter(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

    // Calls span(left, right) for each span of row y, left to right, then
    // moves on to row y + 1.
    template <class F>
    void Row(int64_t y, F&& span) {
        const size_t n = SortedCrossings();
        for (size_t c = 0; c + 1 < n; c += 2) {
            const int64_t left = (crossings_[c] + kFixedOne - 1) >> kFixedShift;
            const int64_t right = crossings_[c + 1] >> kFixedShift;
            if (left <= right) span(left, right);
        }
        Advance(y);
    }

private:
    struct Side {
        int64_t bottom;    // the side crosses rows up to bottom - 1
        int64_t crossing;  // fixed point, on the current row
        int64_t slope;     // fixed point per row, truncated
    };

    // Fills crossings_ with the current row's crossings in order; their number.
    size_t SortedCrossings();
    // Sides whose last row was y leave; the others move on a row.
    void Advance(int64_t y);

    std::vector<Side> active_;
    std::vector<int64_t> crossings_;
};

}  // namespace falvoret
