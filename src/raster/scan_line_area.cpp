#include "raster/scan_line_area.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "raster/fill_rule.hpp"
#include "raster/trapezoid_count.hpp"

namespace falvoret {
namespace {

__extension__ typedef __int128 Wide;

// One side's 8-connected line, row by row, as the dependency draws it: from
// its left end (the first end when both share a column), along its major
// axis of length a, with the minor offset after i steps
// m(i) = ceil((2*b*i - a) / (2*a)), b the minor length. So a steep side has
// one pixel per row, at x = xLeft + m(i), i the rows from the left end; a
// shallow side covers on its k-th row from the left end the steps i with
// m(i) = k: from floor(a*(2k - 1) / (2b)) + 1 (0 for k = 0) to
// floor(a*(2k + 1) / (2b)), at most a. Coordinates are relative to the
// box's corner, so they are never negative.
//
// Every kind is held as two floors that move by one fixed step a row, so
// that a row costs the same few adds whatever the side: its run is
// [xLeft + (k == 0 ? 0 : low + 1), xLeft + min(a, high)]. A steep side's
// low is m(i) - 1 and its k never 0; a horizontal one's low -1, high a.
struct SideLine {
    int64_t highQ, highR, lowQ, lowR;  // floor(N / d) and its remainder
    int64_t d, stepQ, stepR;           // N's step a row down, stepR in [0, d)
    int32_t xLeft, a, k, dk;
    int32_t bottom;
    uint32_t index;

    // The line of side `index` with ends `s`, on row y within its rows.
    static SideLine At(const SideEnds& s, uint32_t index, int64_t y) {
        int64_t x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
        const int64_t top = std::min(y0, y1);
        SideLine line{};
        line.bottom = int32_t(std::max(y0, y1));
        line.index = index;
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int64_t dx = x1 - x0, ady = std::llabs(y1 - y0);
        const bool fromTop = y0 == top;
        const int64_t steps = fromTop ? y - top : line.bottom - y;  // from the left end
        line.xLeft = int32_t(x0);
        Wide high = 0, low = 0, step = 0;
        if (ady > dx) {
            line.a = int32_t(ady);
            line.d = 2 * ady;
            high = Wide(2 * dx) * steps + ady - 1;
            low = high - line.d;
            step = fromTop ? 2 * dx : -2 * dx;
            line.k = 1;
        } else if (ady > 0) {
            line.a = int32_t(dx);
            line.d = 2 * ady;
            line.k = int32_t(steps);
            line.dk = fromTop ? 1 : -1;
            high = Wide(dx) * (2 * steps + 1);
            low = Wide(dx) * (2 * steps - 1);
            step = fromTop ? 2 * dx : -2 * dx;
        } else {
            line.a = int32_t(dx);
            line.d = 1;
            high = dx;
            low = -1;
            line.k = 1;
        }
        const auto [hq, hr] = Divide(high, line.d);
        const auto [lq, lr] = Divide(low, line.d);
        const auto [sq, sr] = Divide(step, line.d);
        line.highQ = hq, line.highR = hr, line.lowQ = lq, line.lowR = lr;
        line.stepQ = sq, line.stepR = sr;
        return line;
    }

    ColumnRun Run() const {
        const int64_t lo = k == 0 ? 0 : lowQ + 1;
        return {xLeft + lo, xLeft + std::min<int64_t>(a, highQ)};
    }

    void NextRow() {
        highQ += stepQ;
        highR += stepR;
        const bool carryHigh = highR >= d;
        highQ += carryHigh;
        highR -= carryHigh ? d : 0;
        lowQ += stepQ;
        lowR += stepR;
        const bool carryLow = lowR >= d;
        lowQ += carryLow;
        lowR -= carryLow ? d : 0;
        k += dk;
    }

private:
    // Floor quotient and remainder in [0, d).
    static std::pair<int64_t, int64_t> Divide(Wide n, int64_t d) {
        Wide q = n / d, r = n % d;
        if (r < 0) {
            r += d;
            --q;
        }
        return {int64_t(q), int64_t(r)};
    }
};

class RowCounter {
public:
    explicit RowCounter(int64_t width) : width_(width) {}

    // True when a row of `lines` is cheaper to count on a column array.
    bool Dense(size_t lines) const { return uint64_t(width_) <= kColumnsPerCrossing * uint64_t(lines); }

    // Pixels of the union of the lines' runs and the fill's runs on one
    // row. May reorder `lines` (to the order of their runs, which the next
    // row mostly keeps).
    int64_t Count(std::vector<SideLine>& lines, const std::vector<ColumnRun>& fill) {
        runs_.resize(lines.size());
        bool sorted = true;
        for (size_t i = 0; i < lines.size(); ++i) {
            const ColumnRun r = lines[i].Run();
            runs_[i] = Placed{r.left, r.right, uint32_t(i)};
            if (i > 0 && r.left < runs_[i - 1].left) sorted = false;
        }
        if (!sorted) {
            std::sort(runs_.begin(), runs_.end(), [](const Placed& p, const Placed& q) { return p.left < q.left; });
            reordered_.clear();
            for (const Placed& p : runs_) reordered_.push_back(lines[p.line]);
            lines.swap(reordered_);
        }
        // Both lists by their left ends, merged.
        int64_t total = 0, coveredTo = -1;
        const auto add = [&](int64_t left, int64_t right) {
            const int64_t from = std::max(left, coveredTo + 1);
            if (right >= from) {
                total += right - from + 1;
                coveredTo = right;
            }
        };
        size_t i = 0, j = 0;
        while (i < runs_.size() || j < fill.size()) {
            if (j == fill.size() || (i < runs_.size() && runs_[i].left < fill[j].left)) {
                add(runs_[i].left, runs_[i].right);
                ++i;
            } else {
                add(fill[j].left, fill[j].right);
                ++j;
            }
        }
        return total;
    }

    // The same on a column array, with no order at all: the lines' runs as
    // coverage changes, the fill by the parity of the crossings left of
    // each column or one exactly on it (the rule FillSweep pairs by).
    int64_t CountByColumns(const std::vector<SideLine>& lines, FillSweep& sweep, int64_t y) {
        if (cover_.empty()) {
            cover_.assign(size_t(width_) + 1, 0);
            toggles_.assign(size_t(width_) + 1, 0);
            exact_.assign(size_t(width_) + 1, 0);
        }
        int64_t lo = width_, hi = 0;
        for (const SideLine& line : lines) {
            const ColumnRun r = line.Run();
            ++cover_[size_t(r.left)];
            --cover_[size_t(r.right + 1)];
            lo = std::min(lo, r.left);
            hi = std::max(hi, r.right + 1);
        }
        sweep.Advance(y, [&](int64_t x) {
            const int64_t c = x >> kCrossingShift;
            toggles_[size_t(c + 1)] ^= 1;
            exact_[size_t(c)] |= (x & (kCrossingOne - 1)) == 0;
            lo = std::min(lo, c);
            hi = std::max(hi, c + 1);
        });
        int64_t total = 0;
        int32_t depth = 0;
        uint8_t parity = 0;
        for (int64_t c = lo; c <= hi; ++c) {
            depth += cover_[size_t(c)];
            parity ^= toggles_[size_t(c)];
            total += (depth > 0) | parity | exact_[size_t(c)];
            cover_[size_t(c)] = 0;
            toggles_[size_t(c)] = 0;
            exact_[size_t(c)] = 0;
        }
        return total;
    }

private:
    struct Placed {
        int64_t left, right;
        uint32_t line;
    };

    int64_t width_;
    std::vector<Placed> runs_;
    std::vector<SideLine> reordered_;
    std::vector<int32_t> cover_;
    std::vector<uint8_t> toggles_, exact_;
};

template <class P>
int64_t CountRows(const P* points, size_t count, int64_t limit, int64_t bandRows) {
    if (count == 0) return 0;
    int64_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (size_t i = 1; i < count; ++i) {
        minX = std::min<int64_t>(minX, points[i].x);
        maxX = std::max<int64_t>(maxX, points[i].x);
        minY = std::min<int64_t>(minY, points[i].y);
        maxY = std::max<int64_t>(maxY, points[i].y);
    }
    // Keeps every product of the lines' steps below 2^63.
    if (maxX - minX >= INT32_MAX || maxY - minY >= INT32_MAX) {
        throw std::length_error("polygon box wider than int32");
    }
    const auto ends = [&](size_t i) {
        const P& p = points[i];
        const P& q = points[(i + 1) % count];
        return SideEnds{int64_t{p.x} - minX, int64_t{p.y} - minY, int64_t{q.x} - minX, int64_t{q.y} - minY};
    };
    // Lines are made when they start; until then each is its first row and
    // its index, 8 bytes.
    const std::vector<SideStart> starts = SidesByUpperRow(points, count, minY);
    // The fill's edges made in the same order, by top row: the sweep needs
    // no sort of its own.
    std::vector<FillEdge> edges;
    edges.reserve(count);
    for (const SideStart& start : starts) {
        const SideEnds s = ends(start.index);
        FillEdge e{};
        if (MakeFillEdge(s.x0, s.y0, s.x1, s.y1, e)) edges.push_back(e);
    }
    FillSweep sweep(std::move(edges), maxX - minX + 1);
    RowCounter counter(maxX - minX + 1);

    std::vector<SideLine> lines;
    std::vector<ColumnRun> fill;
    int64_t total = 0;
    size_t next = 0;
    const int64_t lastRow = maxY - minY;
    for (int64_t y = starts.front().top; y <= lastRow;) {
        const size_t before = lines.size();
        for (; next < count && starts[next].top == y; ++next) {
            const uint32_t index = starts[next].index;
            lines.push_back(SideLine::At(ends(index), index, y));
        }
        // A band that only two sides cross, strictly between their ends.
        if (lines.size() == 2 && before == 2) {
            const int64_t nextTop = next < count ? int64_t{starts[next].top} : lastRow + 1;
            const int64_t last = std::min({nextTop, int64_t{lines[0].bottom}, int64_t{lines[1].bottom}}) - 1;
            if (last - y + 1 >= bandRows) {
                const SideEnds a = ends(lines[0].index), b = ends(lines[1].index);
                const int64_t band = CountTwoSideBand(a, b, y, last);
                if (total + band > limit) {
                    // Stop on the row that passes the limit, as row by row.
                    int64_t lo = y, hi = last;
                    while (lo < hi) {
                        const int64_t mid = lo + (hi - lo) / 2;
                        if (total + CountTwoSideBand(a, b, y, mid) > limit) {
                            hi = mid;
                        } else {
                            lo = mid + 1;
                        }
                    }
                    return total + CountTwoSideBand(a, b, y, lo);
                }
                total += band;
                y = last + 1;
                for (SideLine& line : lines) line = SideLine::At(ends(line.index), line.index, y);
                continue;
            }
        }
        const bool dense = counter.Dense(lines.size());
        if (dense) {
            total += counter.CountByColumns(lines, sweep, y);
        } else {
            sweep.Row(y, fill);
            total += counter.Count(lines, fill);
        }
        if (total > limit) return total;
        // Lines whose last row this was leave; the others move on a row.
        // Their order matters only to the next row's sort.
        if (dense) {
            for (size_t i = 0; i < lines.size();) {
                if (lines[i].bottom == y) {
                    lines[i] = lines.back();
                    lines.pop_back();
                } else {
                    lines[i++].NextRow();
                }
            }
        } else {
            size_t kept = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].bottom == y) continue;
                lines[i].NextRow();
                if (kept != i) lines[kept] = lines[i];
                ++kept;
            }
            lines.resize(kept);
        }
        ++y;
    }
    return total;
}

}  // namespace

int64_t ScanLineArea(const Point* points, size_t count, int64_t limit, int64_t bandRows) {
    return CountRows(points, count, limit, bandRows);
}

int64_t ScanLineArea(const PixelPoint* points, size_t count, int64_t limit, int64_t bandRows) {
    return CountRows(points, count, limit, bandRows);
}

}  // namespace falvoret
