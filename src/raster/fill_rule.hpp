// The fill rule of a filled polygon drawing, as cv::drawContours and
// cv::fillPoly apply it, swept row by row without a canvas. It has two
// uses: ScanLineArea counts the pixels, the runs strategy keeps the spans.
//
// A side from its upper to its lower end crosses rows [upper, lower); its
// crossing starts at the upper end's x in fixed point with 16 fraction
// bits and moves by the slope dx/dy, truncated toward zero, each row.
// Horizontal sides cross no row. On each row the crossings, sorted, are
// paired in order (first with second, third with fourth...) and each pair
// fills [ceil(left), floor(right)] when that is not empty. The sides
// themselves, which the drawing draws before the fill, are not included.
//
// The sweep costs the crossings, not the places where they swap: the
// dependency keeps its crossings in order by bubble sort, whose cost grows
// with the swaps (random points over a 2000 x 2000 box: 2.6 s at 10^4
// points, about 50 s at 3 * 10^4).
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

// Fraction bits of the fill's fixed-point crossings.
constexpr int kCrossingShift = 16;
constexpr int64_t kCrossingOne = int64_t{1} << kCrossingShift;

// A non-horizontal side as the fill sees it: it crosses rows [top, bottom),
// row top at x (fixed point, the upper end's column) and each row below by
// step, the slope dx/dy in fixed point truncated toward zero.
struct FillEdge {
    int64_t top, bottom;
    int64_t x, step;
};

// The fill edge of the side from (x0, y0) to (x1, y1); false, and nothing
// written, for a horizontal side. The slope's sign is the same whichever
// way the side runs.
bool MakeFillEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1, FillEdge& out);

struct ColumnRun {
    int64_t left, right;  // inclusive
};

// Row by row, the columns that the fill sets: the crossings of the edges
// that cross the row, in increasing order, paired first with second, third
// with fourth..., each pair filling [ceil(left), floor(right)]. The order
// of the crossings is kept from one row to the next, so that a row costs
// the number of its crossings plus the places they swap; where they swap
// more than a few times each, the row is sorted afresh or, on rows with
// more crossings than columns / kColumnsPerCrossing, read off a column
// array by the parity of the crossings left of each column (no order
// needed). Time grows with the crossings, memory with the edges (the
// column array only where the box width is under kColumnsPerCrossing
// times the edges).
// Below this many columns a crossing, a scan of the row's columns costs
// less than sorting its crossings.
constexpr uint64_t kColumnsPerCrossing = 16;

class FillSweep {
public:
    // The edges' crossings must lie in columns [0, width) (fixed point
    // [0, width << 16)): so they do when the edges' ends do.
    FillSweep(std::vector<FillEdge> edges, int64_t width);

    // Rows that hold crossings: [FirstRow(), EndRow()); FirstRow() ==
    // EndRow() when there are none.
    int64_t FirstRow() const { return firstRow_; }
    int64_t EndRow() const { return endRow_; }

    // Replaces `out` with the filled columns of row y as sorted runs, apart
    // from one another by at least one column (touching spans are merged).
    // Rows must come in increasing order; rows may be skipped, at the cost
    // of one multiplication per edge then crossing.
    void Row(int64_t y, std::vector<ColumnRun>& out);

    // Edges that cross the row last passed to Row or Advance.
    size_t Crossings() const { return active_.size(); }

    // Moves to row y (as Row does) without ordering the crossings, for a
    // caller that reads them by parity: f(x) for each crossing x (fixed
    // point), in no particular order.
    template <class F>
    void Advance(int64_t y, F&& f) {
        MoveTo(y);
        unordered_ = true;
        for (const Active& a : active_) f(a.x);
    }

private:
    struct Active {
        int64_t x, step, bottom;
    };
    void MoveTo(int64_t y);
    bool SortKept();
    void PairsToRuns(std::vector<ColumnRun>& out) const;
    void ParityToRuns(std::vector<ColumnRun>& out);

    std::vector<FillEdge> edges_;  // by top row
    size_t next_ = 0;              // first edge not yet started
    int64_t width_;
    int64_t firstRow_ = 0, endRow_ = 0;
    int64_t row_;                  // row the active crossings stand on
    std::vector<Active> active_;   // in crossing order as of the last sorted row
    bool unordered_ = false;       // the last row was read by parity, unsorted
    std::vector<uint8_t> toggles_, exact_;  // the column array, when used
};

}  // namespace falvoret
