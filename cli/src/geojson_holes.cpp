#include "geojson_holes.hpp"

#include <algorithm>
#include <limits>

namespace falvoret_cli {

namespace {

__extension__ typedef __int128 Wide;

// A row's closed run of pixels, lo ... hi.
struct Span {
    std::int64_t y, lo, hi;
};

Wide FloorDiv(Wide num, Wide den) {  // den > 0
    const Wide q = num / den;
    return q * den > num ? q - 1 : q;
}

// Where the side a -> b meets row y, as floor(x) and whether x is whole.
struct Crossing {
    std::int64_t y;
    std::int64_t key;  // 2 * floor(x), plus one when x is not whole
};

void AddCrossingSpans(std::vector<Crossing>& crossings, std::vector<Span>* spans) {
    // Sorted by row and place; crossings of one place with the same key
    // give the same ends, so the order among them does not matter.
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return a.y != b.y ? a.y < b.y : a.key < b.key;
    });
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const Crossing& left = crossings[i];
        const Crossing& right = crossings[i + 1];
        const std::int64_t lo = (left.key >> 1) + (left.key & 1);  // ceil
        const std::int64_t hi = right.key >> 1;                    // floor
        if (lo <= hi) spans->push_back({left.y, lo, hi});
    }
}

// The runs of row y0 ... y1 whose point lies inside the closed polygon
// (between its crossings, even-odd, each side counted on the rows
// [min y, max y)) or on one of its sides.
void RingSpans(const std::vector<Point>& ring, std::int64_t y0, std::int64_t y1, std::vector<Span>* spans) {
    std::vector<Crossing> crossings;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = ring[i];
        const Point b = ring[(i + 1) % n];
        const std::int64_t top = std::max<std::int64_t>(std::min(a.y, b.y), y0);
        const std::int64_t bottom = std::min<std::int64_t>(std::max(a.y, b.y), y1);
        if (a.y == b.y) {
            if (top <= bottom) spans->push_back({a.y, std::min(a.x, b.x), std::max(a.x, b.x)});
            continue;
        }
        const Wide den = static_cast<Wide>(b.y) - a.y;
        for (std::int64_t y = top; y <= bottom; ++y) {
            // x = a.x + (y - a.y) (b.x - a.x) / (b.y - a.y)
            Wide num = static_cast<Wide>(a.x) * den + static_cast<Wide>(y - a.y) * (static_cast<Wide>(b.x) - a.x);
            Wide d = den;
            if (d < 0) num = -num, d = -d;
            const Wide floor = FloorDiv(num, d);
            const bool whole = floor * d == num;
            if (whole) spans->push_back({y, static_cast<std::int64_t>(floor), static_cast<std::int64_t>(floor)});
            if (y < std::max(a.y, b.y)) {
                crossings.push_back({y, static_cast<std::int64_t>(2 * floor + (whole ? 0 : 1))});
            }
        }
    }
    AddCrossingSpans(crossings, spans);
}

// Pixels covered by the spans, each once.
std::int64_t Covered(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.lo < b.lo; });
    std::int64_t covered = 0;
    std::int64_t row = std::numeric_limits<std::int64_t>::min(), reached = 0;
    for (const Span& s : spans) {
        if (s.y != row) row = s.y, reached = s.lo - 1;
        if (s.hi > reached) covered += s.hi - std::max(s.lo - 1, reached), reached = s.hi;
    }
    return covered;
}

}  // namespace

std::int64_t PixelsInHoles(const std::vector<Point>& exterior, const std::vector<std::vector<Point>>& holes) {
    if (holes.empty()) return 0;
    std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = std::numeric_limits<std::int64_t>::min();
    for (const std::vector<Point>& hole : holes) {
        for (const Point& p : hole) {
            top = std::min<std::int64_t>(top, p.y);
            bottom = std::max<std::int64_t>(bottom, p.y);
        }
    }
    // Bands of rows, so that a hole millions of rows tall needs no more
    // memory than its sides and one band's runs.
    constexpr std::int64_t kBand = 4096;
    std::int64_t taken = 0;
    for (std::int64_t y0 = top; y0 <= bottom; y0 += kBand) {
        const std::int64_t y1 = std::min(bottom, y0 + kBand - 1);
        std::vector<Span> inHoles, inExterior;
        for (const std::vector<Point>& hole : holes) RingSpans(hole, y0, y1, &inHoles);
        if (inHoles.empty()) continue;
        // |E & H| = |E| + |H| - |E | H|.
        RingSpans(exterior, y0, y1, &inExterior);
        const std::int64_t e = Covered(inExterior), h = Covered(inHoles);
        inExterior.insert(inExterior.end(), inHoles.begin(), inHoles.end());
        taken += e + h - Covered(std::move(inExterior));
    }
    return taken;
}

}  // namespace falvoret_cli
