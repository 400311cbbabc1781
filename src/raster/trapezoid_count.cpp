#include "raster/trapezoid_count.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "raster/fill_rule.hpp"

namespace falvoret {
namespace {

// Products of a 2^47 fixed-point slope, a 2^31 row and a 2^33 divisor.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UWide;

Wide FloorDiv(Wide n, Wide d) {  // d > 0
    const Wide q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// A column bound on row y: floor((slope * y + offset) / divisor), divisor > 0.
struct FloorLine {
    Wide slope, offset;
    Wide divisor;

    Wide Numerator(int64_t y) const { return slope * y + offset; }
};

// f(y) - g(y) in the units of divisor(f) * divisor(g), exact.
Wide Difference(const FloorLine& f, const FloorLine& g, int64_t y) {
    return f.Numerator(y) * g.divisor - g.Numerator(y) * f.divisor;
}

// sum of floor((a*i + b) / m) for i in [0, n), a and b in [0, m).
Wide FloorSumUnsigned(UWide n, UWide m, UWide a, UWide b) {
    Wide total = 0;
    while (true) {
        if (a >= m) {
            total += Wide(n * (n - 1) / 2 * (a / m));
            a %= m;
        }
        if (b >= m) {
            total += Wide(n * (b / m));
            b %= m;
        }
        const UWide top = a * n + b;
        if (top < m) break;
        n = top / m;
        b = top % m;
        std::swap(m, a);
    }
    return total;
}

// sum of floor(f(y)) for y in [first, last].
Wide SumOfFloors(const FloorLine& f, int64_t first, int64_t last) {
    const Wide n = Wide(last) - first + 1, m = f.divisor;
    Wide a = f.slope, b = f.Numerator(first), total = 0;
    // Negative steps and starts are taken out as whole multiples of m.
    const Wide aq = FloorDiv(a, m), bq = FloorDiv(b, m);
    total += n * (n - 1) / 2 * aq + n * bq;
    a -= aq * m;
    b -= bq * m;
    return total + FloorSumUnsigned(UWide(n), UWide(m), UWide(a), UWide(b));
}

// First row in (first, last] where pred differs from pred(first), for a
// predicate that changes at most once over the rows; last + 1 if none.
template <class Pred>
int64_t ChangeRow(Pred pred, int64_t first, int64_t last) {
    const bool at = pred(first);
    if (pred(last) == at) return last + 1;
    int64_t lo = first, hi = last;  // pred(lo) == at, pred(hi) != at
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (pred(mid) == at ? lo : hi) = mid;
    }
    return hi;
}

// sum over rows [first, last] of max(0, min(ends) - max(starts) + 1), the
// floors of the lines given. Between the rows where two ends or two starts
// pass each other the min and the max stay with one line each, and
// max(0, floor(p) - floor(q) + 1) is floor(p) - floor(q) + 1 where
// p - q > -1 and 0 elsewhere: p - q > -1 gives floor(p) - floor(q) >= -1,
// p - q <= -1 gives floor(p) <= floor(q) - 1. All are lines in y, each
// changing at most once.
Wide SumOfOverlap(const FloorLine* ends, int nEnds, const FloorLine* starts, int nStarts, int64_t first,
                  int64_t last) {
    int64_t cuts[2 + 3 * 3 + 3 + 3];
    int nCuts = 0;
    cuts[nCuts++] = first;
    cuts[nCuts++] = last + 1;
    const auto cut = [&](auto pred) {
        const int64_t row = ChangeRow(pred, first, last);
        if (row <= last) cuts[nCuts++] = row;
    };
    const auto below = [](const FloorLine& f, const FloorLine& g) {
        return [f, g](int64_t y) { return Difference(f, g, y) <= 0; };
    };
    for (int i = 0; i < nEnds; ++i) {
        for (int k = i + 1; k < nEnds; ++k) cut(below(ends[i], ends[k]));
    }
    for (int i = 0; i < nStarts; ++i) {
        for (int k = i + 1; k < nStarts; ++k) cut(below(starts[i], starts[k]));
    }
    const auto overlaps = [](const FloorLine& p, const FloorLine& q, int64_t y) {
        return Difference(p, q, y) > -(p.divisor * q.divisor);
    };
    for (int i = 0; i < nEnds; ++i) {
        for (int j = 0; j < nStarts; ++j) {
            cut([&, i, j](int64_t y) { return overlaps(ends[i], starts[j], y); });
        }
    }
    std::sort(cuts, cuts + nCuts);
    Wide total = 0;
    for (int c = 0; c + 1 < nCuts; ++c) {
        const int64_t from = cuts[c], to = cuts[c + 1] - 1;
        if (to < from) continue;
        // By the pairs' order, which holds over the whole piece (two lines
        // equal on its first row may part on the next).
        const FloorLine* p = &ends[0];
        for (int i = 1; i < nEnds; ++i) {
            if (!below(*p, ends[i])(from)) p = &ends[i];
        }
        const FloorLine* q = &starts[0];
        for (int j = 1; j < nStarts; ++j) {
            if (below(*q, starts[j])(from)) q = &starts[j];
        }
        if (!overlaps(*p, *q, from)) continue;
        total += SumOfFloors(*p, from, to) - SumOfFloors(*q, from, to) + (Wide(to) - from + 1);
    }
    return total;
}

struct Interval {
    FloorLine start, end;
};

// The side's 8-connected line on the rows strictly between its ends, as
// ScanLineArea walks it: from its left end along its major axis of length
// a, minor offset after i steps ceil((2*b*i - a) / (2*a)), b the minor
// length. A steep side has one pixel per row; a shallow one on its k-th
// row from the left end covers [floor(a*(2k - 1) / (2b)) + 1,
// floor(a*(2k + 1) / (2b))].
Interval LineColumns(SideEnds s) {
    if (s.x1 < s.x0) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
    const int64_t dx = s.x1 - s.x0, ady = std::llabs(s.y1 - s.y0);
    const int64_t top = std::min(s.y0, s.y1), bottom = std::max(s.y0, s.y1);
    const bool fromTop = s.y0 == top;
    // Steps from the left end on row y: sign * y + base.
    const Wide sign = fromTop ? 1 : -1;
    const Wide base = fromTop ? -Wide(top) : Wide(bottom);
    if (ady > dx) {
        const Wide a = ady, b = dx;
        const FloorLine x{sign * 2 * b, base * 2 * b + a - 1 + 2 * a * s.x0, 2 * a};
        return Interval{x, x};
    }
    const Wide a = dx, b = ady;
    return Interval{FloorLine{sign * 2 * a, base * 2 * a - a + 2 * b * (s.x0 + 1), 2 * b},
                    FloorLine{sign * 2 * a, base * 2 * a + a + 2 * b * s.x0, 2 * b}};
}

// The fill crossing on row y in fixed point: (step * y + offset), as a line
// of divisor 1 to compare, and its ceiling and floor in columns.
struct Crossing {
    FloorLine fixed, ceiling, floor;
};

Crossing FillCrossing(const SideEnds& s) {
    FillEdge e{};
    MakeFillEdge(s.x0, s.y0, s.x1, s.y1, e);
    const Wide offset = Wide(e.x) - Wide(e.step) * e.top;
    return Crossing{FloorLine{e.step, offset, 1}, FloorLine{e.step, offset + kCrossingOne - 1, kCrossingOne},
                    FloorLine{e.step, offset, kCrossingOne}};
}

// sum over rows of |A u B u C| by inclusion and exclusion.
Wide SumOfUnion3(const Interval (&v)[3], int64_t first, int64_t last) {
    Wide total = 0;
    for (int mask = 1; mask < 8; ++mask) {
        FloorLine ends[3], starts[3];
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            if (mask & (1 << i)) {
                ends[n] = v[i].end;
                starts[n] = v[i].start;
                ++n;
            }
        }
        const Wide term = SumOfOverlap(ends, n, starts, n, first, last);
        total += (n % 2 == 1) ? term : -term;
    }
    return total;
}

}  // namespace

int64_t CountTwoSideBand(const SideEnds& a, const SideEnds& b, int64_t first, int64_t last) {
    if (last < first) return 0;
    const Crossing ca = FillCrossing(a), cb = FillCrossing(b);
    const Interval la = LineColumns(a), lb = LineColumns(b);
    // The span runs from the left crossing's ceiling to the right one's
    // floor; the two may swap once within the band.
    const auto aLeft = [&](int64_t y) { return Difference(ca.fixed, cb.fixed, y) <= 0; };
    const int64_t swap = ChangeRow(aLeft, first, last);
    Wide total = 0;
    for (const auto& [from, to] : {std::pair<int64_t, int64_t>{first, swap - 1}, {swap, last}}) {
        if (to < from) continue;
        const bool left = aLeft(from);
        const Interval span{left ? ca.ceiling : cb.ceiling, left ? cb.floor : ca.floor};
        const Interval parts[3] = {span, la, lb};
        total += SumOfUnion3(parts, from, to);
    }
    return int64_t(total);
}

}  // namespace falvoret
