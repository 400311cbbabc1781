#include "raster/scan_line_area.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "raster/fill_rule.hpp"
#include "raster/nearly_sorted.hpp"

namespace falvoret {
namespace {

// floor(N / d) while N moves by a fixed step: the quotient and remainder of
// the start and of the step are given, then each row costs a few adds.
class FloorStepper {
public:
    FloorStepper() = default;
    FloorStepper(int64_t q, int64_t r, int64_t d, int64_t stepQ, int64_t stepR)
        : q_(q), r_(r), d_(d), stepQ_(stepQ), stepR_(stepR) {}
    int64_t value() const { return q_; }
    void Up() {
        q_ += stepQ_;
        r_ += stepR_;
        if (r_ >= d_) {
            r_ -= d_;
            ++q_;
        }
    }
    void Down() {
        q_ -= stepQ_;
        r_ -= stepR_;
        if (r_ < 0) {
            r_ += d_;
            --q_;
        }
    }

private:
    int64_t q_ = 0, r_ = 0, d_ = 1, stepQ_ = 0, stepR_ = 0;
};

struct Interval {
    int64_t left, right;  // inclusive
};

// One side, its rows and where its 8-connected line is on the current row. Coordinates are relative to the box's corner, so
// they are never negative.
//
// The line is OpenCV's: it runs from its left end (the first end when both
// share a column), along its major axis of length a, with the minor offset
// after i steps m(i) = ceil((2*b*i - a) / (2*a)), b the minor length. So a
// steep side has one pixel per row, at x = xLeft + m(i), i the rows from the
// left end; a shallow side covers on its k-th row from the left end the
// steps i with m(i) = k: from floor(a*(2k - 1) / (2b)) + 1 (0 for k = 0) to
// floor(a*(2k + 1) / (2b)), at most a.
struct ActiveSide {
    int64_t top, bottom;  // rows of the line, inclusive
    int64_t xLeft;
    int64_t a;             // major length
    bool steep;
    bool fromTop;          // the left end is on the top row
    FloorStepper minor;    // steep: m(i); shallow: floor(a*(2k + 1) / (2b))
    FloorStepper before;   // shallow: floor(a*(2k - 1) / (2b))
    int64_t k;             // shallow: rows from the left end

    Interval Run() const {
        if (steep) return {xLeft + minor.value(), xLeft + minor.value()};
        if (top == bottom) return {xLeft, xLeft + a};
        const int64_t lo = k == 0 ? 0 : before.value() + 1;
        return {xLeft + lo, xLeft + std::min(a, minor.value())};
    }

    void NextRow() {
        if (steep) {
            fromTop ? minor.Up() : minor.Down();
            return;
        }
        if (top == bottom) return;
        if (fromTop) {
            ++k;
            minor.Up();
            before.Up();
        } else {
            --k;
            minor.Down();
            before.Down();
        }
    }
};

ActiveSide MakeSide(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    ActiveSide s{};
    s.top = std::min(y0, y1);
    s.bottom = std::max(y0, y1);
    // The line, from its left end.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t dx = x1 - x0, ady = y1 > y0 ? y1 - y0 : y0 - y1;
    s.xLeft = x0;
    s.fromTop = y0 == s.top;
    s.steep = ady > dx;
    if (s.steep) {
        // m(i) = floor((2b*i + a - 1) / (2a)) with 2b < 2a: 0 at i = 0 and b
        // at i = a, remainder a - 1 at both ends; no division needed.
        const int64_t a = ady, b = dx;
        s.a = a;
        s.minor = FloorStepper(s.fromTop ? 0 : b, a - 1, 2 * a, 0, 2 * b);
    } else {
        const int64_t a = dx, b = ady;
        s.a = a;
        if (b > 0) {
            // floor(a*(2k +- 1) / (2b)) from a = q*2b + r: one division.
            const int64_t d = 2 * b, q = a / d, r = a % d;
            const int64_t stepQ = 2 * q + (2 * r >= d), stepR = 2 * r % d;
            s.k = s.fromTop ? 0 : b;
            // With a = q*d + r, at k = 0: a*(2k + 1) = q*d + r and
            // a*(2k - 1) = -q*d - r; at k = b: a*(2b + 1) = ((2b + 1)*q + r)*d + r
            // and a*(2b - 1) = ((2b - 1)*q + r)*d - r.
            const int64_t borrow = r > 0 ? 1 : 0, rest = r > 0 ? d - r : 0;
            const int64_t upQ = s.fromTop ? q : (2 * b + 1) * q + r;
            const int64_t downQ = (s.fromTop ? -q : (2 * b - 1) * q + r) - borrow;
            s.minor = FloorStepper(upQ, r, d, stepQ, stepR);
            s.before = FloorStepper(downQ, rest, d, stepQ, stepR);
        }
    }
    return s;
}

template <class P>
int64_t CountRows(const P* points, size_t count, int64_t limit) {
    if (count == 0) return 0;
    int64_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (size_t i = 1; i < count; ++i) {
        minX = std::min<int64_t>(minX, points[i].x);
        maxX = std::max<int64_t>(maxX, points[i].x);
        minY = std::min<int64_t>(minY, points[i].y);
        maxY = std::max<int64_t>(maxY, points[i].y);
    }
    // Keeps every product below 2^63 (see the bounds of MakeSide's terms).
    if (maxX - minX >= INT32_MAX || maxY - minY >= INT32_MAX) {
        throw std::length_error("polygon box wider than int32");
    }
    // Sides are made when they start, both as lines here and as crossings
    // of the fill's sweep.
    FillSweep fill;
    const std::vector<SideStart> starts = SidesByUpperRow(points, count, minY);
    const auto enter = [&](size_t i) {
        const P& p = points[i];
        const P& q = points[i + 1 == count ? 0 : i + 1];
        fill.Enter(p.x - minX, p.y - minY, q.x - minX, q.y - minY);
        return MakeSide(p.x - minX, p.y - minY, q.x - minX, q.y - minY);
    };
    std::vector<ActiveSide> active;
    std::vector<Interval> runs;
    const auto byLeft = [](const Interval& l, const Interval& r) { return l.left < r.left; };
    int64_t total = 0;
    size_t next = 0;
    for (int64_t y = starts.front().top; y <= maxY - minY; ++y) {
        while (next < count && starts[next].top == y) active.push_back(enter(starts[next++].index));
        // At most one run per side and one span per two crossings; the
        // buffers only ever grow, and are filled by index.
        if (runs.size() < active.size() + active.size() / 2 + 1) {
            runs.resize(active.size() + active.size() / 2 + 1);
        }
        size_t nr = 0;
        for (const ActiveSide& s : active) runs[nr++] = s.Run();
        fill.Row(y, [&](int64_t left, int64_t right) { runs[nr++] = {left, right}; });
        SortNearlySorted(runs.data(), nr, byLeft);
        int64_t coveredTo = -1;  // columns up to here are counted on this row
        for (size_t k = 0; k < nr; ++k) {
            const Interval& run = runs[k];
            const int64_t from = std::max(run.left, coveredTo + 1);
            if (run.right >= from) {
                total += run.right - from + 1;
                coveredTo = run.right;
            }
        }
        if (total > limit) return total;
        // Sides whose last row this was leave; the others move on a row.
        size_t kept = 0;
        for (size_t i = 0; i < active.size(); ++i) {
            if (active[i].bottom == y) continue;
            active[i].NextRow();
            if (kept != i) active[kept] = active[i];
            ++kept;
        }
        active.resize(kept);
    }
    return total;
}

}  // namespace

int64_t ScanLineArea(const Point* points, size_t count, int64_t limit) {
    return CountRows(points, count, limit);
}

int64_t ScanLineArea(const PixelPoint* points, size_t count, int64_t limit) {
    return CountRows(points, count, limit);
}

}  // namespace falvoret
