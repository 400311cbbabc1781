#include "raster/filled_pixel_count.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "raster/crossing_sweep.hpp"
#include "raster/trapezoid_count.hpp"

namespace falvoret {
namespace {

__extension__ typedef __int128 Wide;

// floor(N / d) while N moves by a fixed step smaller than d's multiple
// stepQ * d + stepR: each row costs a few adds.
struct FloorStepper {
    int64_t q = 0, r = 0, d = 1, stepQ = 0, stepR = 0;

    void Set(Wide n) {
        Wide quotient = n / d, rest = n % d;
        if (rest < 0) {
            rest += d;
            --quotient;
        }
        q = int64_t(quotient);
        r = int64_t(rest);
    }
    void Up() {
        q += stepQ;
        r += stepR;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
    void Down() {
        q -= stepQ;
        r -= stepR;
        if (r < 0) {
            r += d;
            --q;
        }
    }
};

// One side's 8-connected line, row by row, as the dependency draws it: from
// its left end (the first end when both share a column), along its major
// axis of length a, with the minor offset after i steps
// m(i) = ceil((2*b*i - a) / (2*a)), b the minor length. So a steep side has
// one pixel per row, at x = xLeft + m(i), i the rows from the left end; a
// shallow side covers on its k-th row from the left end the steps i with
// m(i) = k: from floor(a*(2k - 1) / (2b)) + 1 (0 for k = 0) to
// floor(a*(2k + 1) / (2b)), at most a. Coordinates are relative to the
// box's corner, so they are never negative.
struct SideLine {
    SideEnds ends;
    int64_t top, bottom;  // rows, inclusive
    int64_t xLeft, a, b;
    bool steep, fromTop;
    FloorStepper minor;   // steep: m(i); shallow: floor(a*(2k + 1) / (2b))
    FloorStepper before;  // shallow: floor(a*(2k - 1) / (2b))
    int64_t k = 0;        // shallow: rows from the left end

    SideLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) : ends{x0, y0, x1, y1} {
        top = std::min(y0, y1);
        bottom = std::max(y0, y1);
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int64_t dx = x1 - x0, ady = std::llabs(y1 - y0);
        xLeft = x0;
        fromTop = y0 == top;
        steep = ady > dx;
        a = steep ? ady : dx;
        b = steep ? dx : ady;
        if (steep) {
            minor.d = 2 * a;
            minor.stepR = 2 * b;  // below d: no whole step
        } else if (b > 0) {
            minor.d = before.d = 2 * b;
            minor.stepQ = before.stepQ = (2 * a) / (2 * b);
            minor.stepR = before.stepR = (2 * a) % (2 * b);
        }
        Place(top);
    }

    bool Flat() const { return top == bottom; }

    // The line's state on row y, in [top, bottom].
    void Place(int64_t y) {
        const int64_t steps = fromTop ? y - top : bottom - y;
        if (steep) {
            minor.Set(Wide(2 * b) * steps + a - 1);
        } else if (b > 0) {
            k = steps;
            minor.Set(Wide(a) * (2 * k + 1));
            before.Set(Wide(a) * (2 * k - 1));
        }
    }

    ColumnRun Run() const {
        if (steep) return {xLeft + minor.q, xLeft + minor.q};
        if (b == 0) return {xLeft, xLeft + a};
        const int64_t lo = k == 0 ? 0 : before.q + 1;
        return {xLeft + lo, xLeft + std::min(a, minor.q)};
    }

    void NextRow() {
        if (steep) {
            fromTop ? minor.Up() : minor.Down();
        } else if (b > 0) {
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
    }
};

class RowCounter {
public:
    explicit RowCounter(int64_t width) : width_(width) {}

    // Pixels of the union of the lines' runs and the fill's runs on one
    // row. May reorder `lines` (to the order of their runs, which the next
    // row mostly keeps).
    int64_t Count(std::vector<SideLine>& lines, const std::vector<ColumnRun>& fill) {
        const size_t n = lines.size() + fill.size();
        if (uint64_t(width_) <= 4 * uint64_t(n)) return CountByColumns(lines, fill);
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

private:
    struct Placed {
        int64_t left, right;
        uint32_t line;
    };

    // Rows with as many runs as a quarter of the columns: counted on a
    // column array of coverage changes, with no sort at all.
    int64_t CountByColumns(const std::vector<SideLine>& lines, const std::vector<ColumnRun>& fill) {
        if (cover_.empty()) cover_.assign(size_t(width_) + 1, 0);
        int64_t lo = width_, hi = 0;
        const auto mark = [&](const ColumnRun& r) {
            ++cover_[size_t(r.left)];
            --cover_[size_t(r.right + 1)];
            lo = std::min(lo, r.left);
            hi = std::max(hi, r.right + 1);
        };
        for (const SideLine& line : lines) mark(line.Run());
        for (const ColumnRun& r : fill) mark(r);
        int64_t total = 0;
        int32_t depth = 0;
        for (int64_t c = lo; c <= hi; ++c) {
            depth += cover_[size_t(c)];
            cover_[size_t(c)] = 0;
            total += depth > 0;
        }
        return total;
    }

    int64_t width_;
    std::vector<Placed> runs_;
    std::vector<SideLine> reordered_;
    std::vector<int32_t> cover_;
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
    if (count > UINT32_MAX) throw std::length_error("more sides than a row count indexes");
    const auto end = [&](size_t i, bool second) {
        const P& p = points[second ? (i + 1) % count : i];
        return std::pair<int64_t, int64_t>{int64_t{p.x} - minX, int64_t{p.y} - minY};
    };
    // Lines are made when they start; until then each is its first row and
    // its index, 8 bytes, sorted by row.
    struct Start {
        uint32_t top, index;
        bool operator<(const Start& o) const { return top < o.top || (top == o.top && index < o.index); }
    };
    std::vector<Start> starts(count);
    std::vector<FillEdge> edges;
    edges.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto [x0, y0] = end(i, false);
        const auto [x1, y1] = end(i, true);
        starts[i] = {uint32_t(std::min(y0, y1)), uint32_t(i)};
        FillEdge e{};
        if (MakeFillEdge(x0, y0, x1, y1, e)) edges.push_back(e);
    }
    std::sort(starts.begin(), starts.end());
    CrossingSweep sweep(std::move(edges), maxX - minX + 1);
    RowCounter counter(maxX - minX + 1);

    std::vector<SideLine> lines;
    std::vector<ColumnRun> fill;
    int64_t total = 0;
    size_t next = 0;
    const int64_t lastRow = maxY - minY;
    for (int64_t y = starts.front().top; y <= lastRow;) {
        for (; next < count && starts[next].top == y; ++next) {
            const auto [x0, y0] = end(starts[next].index, false);
            const auto [x1, y1] = end(starts[next].index, true);
            lines.emplace_back(x0, y0, x1, y1);
        }
        // A band that only two sides cross, strictly between their ends.
        if (lines.size() == 2 && lines[0].top < y && lines[1].top < y) {
            const int64_t nextTop = next < count ? int64_t{starts[next].top} : lastRow + 1;
            const int64_t last = std::min({nextTop, lines[0].bottom, lines[1].bottom}) - 1;
            if (last - y + 1 >= bandRows) {
                const int64_t band = CountTwoSideBand(lines[0].ends, lines[1].ends, y, last);
                if (total + band > limit) {
                    // Stop on the row that passes the limit, as row by row.
                    int64_t lo = y, hi = last;
                    while (lo < hi) {
                        const int64_t mid = lo + (hi - lo) / 2;
                        if (total + CountTwoSideBand(lines[0].ends, lines[1].ends, y, mid) > limit) {
                            hi = mid;
                        } else {
                            lo = mid + 1;
                        }
                    }
                    return total + CountTwoSideBand(lines[0].ends, lines[1].ends, y, lo);
                }
                total += band;
                y = last + 1;
                for (SideLine& line : lines) line.Place(y);
                continue;
            }
        }
        sweep.Row(y, fill);
        total += counter.Count(lines, fill);
        if (total > limit) return total;
        // Lines whose last row this was leave; the others move on a row.
        size_t kept = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].bottom == y) continue;
            lines[i].NextRow();
            if (kept != i) lines[kept] = lines[i];
            ++kept;
        }
        lines.erase(lines.begin() + long(kept), lines.end());
        ++y;
    }
    return total;
}

}  // namespace

int64_t CountFilledPixels(const Point* points, size_t count, int64_t limit, int64_t bandRows) {
    return CountRows(points, count, limit, bandRows);
}

int64_t CountFilledPixels(const cv::Point* points, size_t count, int64_t limit, int64_t bandRows) {
    return CountRows(points, count, limit, bandRows);
}

}  // namespace falvoret
