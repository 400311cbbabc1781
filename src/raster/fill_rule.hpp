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

#include <cstddef>
#include <cstdint>
#include <vector>

namespace falvoret {

class FillSweep {
public:
    static constexpr int kFixedShift = 16;  // fraction bits of the crossings
    static constexpr int64_t kFixedOne = int64_t{1} << kFixedShift;

    // The closed polygon `points` (last joined to first), each point moved
    // by (-originX, -originY). Any point type with integer x and y; every
    // side's extents must fit in int32.
    template <class P>
    FillSweep(const P* points, size_t count, int64_t originX = 0, int64_t originY = 0) {
        sides_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const P& p = points[i];
            const P& q = points[i + 1 == count ? 0 : i + 1];
            AddSide(int64_t{p.x} - originX, int64_t{p.y} - originY, int64_t{q.x} - originX,
                    int64_t{q.y} - originY);
        }
        Start();
    }

    // The rows that hold crossings: [Top(), End()); empty when Top() >= End().
    int64_t Top() const { return top_; }
    int64_t End() const { return end_; }

    // Calls span(left, right) for each span of the next row, left to right,
    // then moves on a row. The first call is for row Top(); rows come one
    // after another and must stop before End().
    template <class F>
    void NextRow(F&& span) {
        const size_t n = SortedCrossings();
        for (size_t c = 0; c + 1 < n; c += 2) {
            const int64_t left = (crossings_[c] + kFixedOne - 1) >> kFixedShift;
            const int64_t right = crossings_[c + 1] >> kFixedShift;
            if (left <= right) span(left, right);
        }
        Advance();
    }

private:
    struct Side {
        int64_t top, bottom;  // rows [top, bottom)
        int64_t crossing;     // fixed point, on the current row once active
        int64_t slope;        // fixed point per row, truncated
    };

    void AddSide(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    void Start();
    // Fills crossings_ with the current row's crossings in order; their number.
    size_t SortedCrossings();
    void Advance();

    std::vector<Side> sides_;   // sorted by top row once started
    size_t next_ = 0;           // the first side not yet active
    std::vector<Side> active_;  // the sides crossing the current row
    std::vector<int64_t> crossings_;
    int64_t row_ = 0, top_ = 0, end_ = 0;
};

}  // namespace falvoret
