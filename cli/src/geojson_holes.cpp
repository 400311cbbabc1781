#include "geojson_holes.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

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

// The rows to look at: sorted, each once.
struct Rows {
    const std::int64_t* begin;
    const std::int64_t* end;
};

// The runs on `rows` whose point lies inside the closed polygon (between
// its crossings, even-odd, each side counted on the rows [min y, max y)) or
// on one of its sides.
void RingSpans(const std::vector<Point>& ring, Rows rows, std::vector<Span>* spans) {
    if (rows.begin == rows.end) return;
    std::vector<Crossing> crossings;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = ring[i];
        const Point b = ring[(i + 1) % n];
        const std::int64_t top = std::min(a.y, b.y);
        const std::int64_t bottom = std::max(a.y, b.y);
        if (bottom < *rows.begin || top > rows.end[-1]) continue;
        if (a.y == b.y) {
            if (std::binary_search(rows.begin, rows.end, top)) {
                spans->push_back({top, std::min(a.x, b.x), std::max(a.x, b.x)});
            }
            continue;
        }
        const Wide den = static_cast<Wide>(b.y) - a.y;
        for (const std::int64_t* row = std::lower_bound(rows.begin, rows.end, top); row != rows.end && *row <= bottom;
             ++row) {
            const std::int64_t y = *row;
            // x = a.x + (y - a.y) (b.x - a.x) / (b.y - a.y)
            Wide num = static_cast<Wide>(a.x) * den + static_cast<Wide>(y - a.y) * (static_cast<Wide>(b.x) - a.x);
            Wide d = den;
            if (d < 0) num = -num, d = -d;
            const Wide floor = FloorDiv(num, d);
            const bool whole = floor * d == num;
            if (whole) spans->push_back({y, static_cast<std::int64_t>(floor), static_cast<std::int64_t>(floor)});
            if (y < bottom) crossings.push_back({y, static_cast<std::int64_t>(2 * floor + (whole ? 0 : 1))});
        }
    }
    AddCrossingSpans(crossings, spans);
}

bool RowThenStart(const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.lo < b.lo; }

// Pixels covered by the spans, each once.
std::int64_t Covered(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(), RowThenStart);
    std::int64_t covered = 0;
    std::int64_t row = std::numeric_limits<std::int64_t>::min(), reached = 0;
    for (const Span& s : spans) {
        if (s.y != row) row = s.y, reached = s.lo - 1;
        if (s.hi > reached) covered += s.hi - std::max(s.lo - 1, reached), reached = s.hi;
    }
    return covered;
}

// Bands of rows, so that a hole millions of rows tall needs no more memory
// than its sides and one band's runs.
constexpr std::int64_t kBand = 4096;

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
    std::int64_t taken = 0;
    std::vector<std::int64_t> band;
    for (std::int64_t y0 = top; y0 <= bottom; y0 += kBand) {
        band.resize(static_cast<std::size_t>(std::min(bottom - y0 + 1, kBand)));
        std::iota(band.begin(), band.end(), y0);
        const Rows rows{band.data(), band.data() + band.size()};
        std::vector<Span> inHoles, inExterior;
        for (const std::vector<Point>& hole : holes) RingSpans(hole, rows, &inHoles);
        if (inHoles.empty()) continue;
        // |E & H| = |E| + |H| - |E | H|.
        RingSpans(exterior, rows, &inExterior);
        const std::int64_t e = Covered(inExterior), h = Covered(inHoles);
        inExterior.insert(inExterior.end(), inHoles.begin(), inHoles.end());
        taken += e + h - Covered(std::move(inExterior));
    }
    return taken;
}

std::vector<bool> HolesInsideOrOn(const std::vector<Point>& outline, const std::vector<std::vector<Point>>& holes) {
    // Every vertex by row and column, named by its hole.
    struct Vertex {
        std::int64_t y, x;
        std::size_t hole;
    };
    std::vector<Vertex> vertices;
    for (std::size_t h = 0; h < holes.size(); ++h) {
        for (const Point& p : holes[h]) vertices.push_back({p.y, p.x, h});
    }
    std::sort(vertices.begin(), vertices.end(),
              [](const Vertex& a, const Vertex& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::vector<std::int64_t> rows;
    for (const Vertex& v : vertices) {
        if (rows.empty() || rows.back() != v.y) rows.push_back(v.y);
    }
    std::vector<bool> held(holes.size(), true);
    // A band of the vertices' rows at a time, so that a tall outline of long
    // sides needs no more memory than one band's runs.
    std::size_t next = 0;
    for (std::size_t first = 0; first < rows.size(); first += kBand) {
        const std::size_t last = std::min(rows.size(), first + kBand);
        std::vector<Span> spans;
        RingSpans(outline, {rows.data() + first, rows.data() + last}, &spans);
        std::sort(spans.begin(), spans.end(), RowThenStart);
        // The vertices and the runs both in order: a vertex is held when a
        // run of its row that starts at or before it reaches it.
        std::size_t s = 0;
        std::int64_t row = 0, reach = 0;
        bool seen = false;  // a run of `row` has started by now
        for (; next < vertices.size() && vertices[next].y <= rows[last - 1]; ++next) {
            const Vertex& v = vertices[next];
            for (; s < spans.size() && (spans[s].y < v.y || (spans[s].y == v.y && spans[s].lo <= v.x)); ++s) {
                if (!seen || spans[s].y != row) row = spans[s].y, reach = spans[s].hi, seen = true;
                reach = std::max(reach, spans[s].hi);
            }
            if (!(seen && row == v.y && reach >= v.x)) held[v.hole] = false;
        }
    }
    return held;
}

}  // namespace falvoret_cli
