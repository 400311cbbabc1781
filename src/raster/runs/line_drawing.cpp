#include "raster/runs/line_drawing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "raster/fill_rule.hpp"

namespace falvoret {
namespace runs {
namespace {

// The dependency's anti-aliasing weights: a correction by slope (indexed by
// the five fraction bits of the minor step, 32 entries) and a bell across
// the line (indexed by distance in 1/32 px, 64 entries). These numbers
// decide every grey level and must match its drawing exactly.
constexpr int kSlopeCorrection[32] = {181, 181, 181, 182, 182, 183, 184, 185, 187, 188, 190,
                                      192, 194, 196, 198, 201, 203, 206, 209, 211, 214, 218,
                                      221, 224, 227, 231, 235, 238, 242, 246, 250, 254};
}  // namespace

const int kBell[64] = {168, 177, 185, 194, 202, 210, 218, 224, 231, 236, 241, 246, 249,
                           252, 254, 254, 254, 254, 252, 249, 246, 241, 236, 231, 224, 218,
                           210, 202, 194, 185, 177, 168, 158, 149, 140, 131, 122, 114, 105,
                           97,  89,  82,  75,  68,  62,  56,  50,  45,  40,  36,  32,  28,
                           25,  22,  19,  16,  14,  12,  11,  9,   8,   7,   5,   5};

namespace {

// Outcode of a point against [0, right] x [0, bottom]: bit 1 left, 2 right,
// 4 above, 8 below.
int Outcode(int64_t x, int64_t y, int64_t right, int64_t bottom) {
    return int(x < 0) + int(x > right) * 2 + int(y < 0) * 4 + int(y > bottom) * 8;
}

// Moves coordinate `moved` along the segment to where the other coordinate
// reaches `target`, with the dependency's double arithmetic and truncation.
int64_t Along(int64_t target, int64_t from, int64_t run, int64_t rise) {
    return int64_t(double(target - from) * double(run) / double(rise));
}


}  // namespace

bool ClipSegment(int64_t width, int64_t height, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
    if (width <= 0 || height <= 0) return false;
    const int64_t right = width - 1, bottom = height - 1;
    int c1 = Outcode(x1, y1, right, bottom);
    int c2 = Outcode(x2, y2, right, bottom);
    if ((c1 & c2) == 0 && (c1 | c2) != 0) {
        // First onto the top or bottom edge, then onto the left or right one;
        // the second end uses the first end as already moved.
        if (c1 & 12) {
            const int64_t a = c1 < 8 ? 0 : bottom;
            x1 += Along(a, y1, x2 - x1, y2 - y1);
            y1 = a;
            c1 = int(x1 < 0) + int(x1 > right) * 2;
        }
        if (c2 & 12) {
            const int64_t a = c2 < 8 ? 0 : bottom;
            x2 += Along(a, y2, x2 - x1, y2 - y1);
            y2 = a;
            c2 = int(x2 < 0) + int(x2 > right) * 2;
        }
        if ((c1 & c2) == 0 && (c1 | c2) != 0) {
            if (c1) {
                const int64_t a = c1 == 1 ? 0 : right;
                y1 += Along(a, x1, y2 - y1, x2 - x1);
                x1 = a;
                c1 = 0;
            }
            if (c2) {
                const int64_t a = c2 == 1 ? 0 : right;
                y2 += Along(a, x2, y2 - y1, x2 - x1);
                x2 = a;
                c2 = 0;
            }
        }
    }
    return (c1 | c2) == 0;
}

AntiAliasedWalk PrepareAntiAliasedWalk(int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                       int32_t width, int32_t height) {
    AntiAliasedWalk walk{};
    walk.stepsLeft = -1;
    if (!ClipSegment(int64_t{width} << kFixedShift, int64_t{height} << kFixedShift, x1, y1, x2, y2)) {
        return walk;
    }
    const int64_t ax = std::llabs(x2 - x1), ay = std::llabs(y2 - y1);
    // Walk along the major axis (x when |dx| > |dy|) from its lower end;
    // m and n name the major and minor coordinates in that frame.
    walk.alongX = ax > ay;
    int64_t m1 = walk.alongX ? x1 : y1, n1 = walk.alongX ? y1 : x1;
    int64_t m2 = walk.alongX ? x2 : y2, n2 = walk.alongX ? y2 : x2;
    if (m2 < m1) {
        std::swap(m1, m2);
        std::swap(n1, n2);
    }
    const int64_t majorLength = walk.alongX ? ax : ay;
    walk.minorStep = ((n2 - n1) * kFixedOne) / (majorLength | 1);
    m2 += kFixedOne;
    walk.stepsLeft = int((m2 >> kFixedShift) - (m1 >> kFixedShift));
    const int64_t back = -(m1 & (kFixedOne - 1));
    walk.minor = n1 + ((walk.minorStep * back) >> kFixedShift) + (kFixedOne >> 1);
    walk.major = m1 >> kFixedShift;
    int slopeIndex = int((walk.minorStep >> (kFixedShift - 5)) & 0x3f);
    if (walk.minorStep < 0) slopeIndex ^= 0x3f;
    const int slope = (slopeIndex & 0x20) ? 0x100 : kSlopeCorrection[slopeIndex];

    // Weights of the first, second and last two steps from the ends'
    // fractions (in 1/16 px, scaled by 8).
    const int startFraction = int((m1 >> (kFixedShift - 7)) & 0x78);
    const int endFraction = int((m2 >> (kFixedShift - 7)) & 0x78);
    const int t0 = slope << 7;
    const int t1 = ((0x78 - startFraction) | 4) * slope;
    const int t2 = (endFraction | 4) * slope;
    int* w = walk.endWeight;
    w[0] = 0;
    w[8] = slope;
    w[1] = w[3] = ((((endFraction - startFraction) & 0x78) | 4) * slope >> 8) & 0x1ff;
    w[2] = (t1 >> 8) & 0x1ff;
    w[4] = ((((endFraction - startFraction) + 0x80) | 4) * slope >> 8) & 0x1ff;
    w[5] = ((t1 + t0) >> 8) & 0x1ff;
    w[6] = (t2 >> 8) & 0x1ff;
    w[7] = ((t2 + t0) >> 8) & 0x1ff;
    walk.majorSize = walk.alongX ? width : height;
    walk.minorSize = walk.alongX ? height : width;
    return walk;
}

ContourFill::ContourFill(const std::vector<PixelPoint>& vertices) {
    // The drawn list repeats the first point at the end; that adds only a
    // horizontal side, which takes no part in the fill. The sweep wants
    // columns from 0: the vertices are moved by their leftmost column.
    const size_t n = vertices.size();
    int64_t maxX = 0, minY = 0, maxY = 0;
    if (n > 0) {
        minX = maxX = vertices[0].x;
        minY = maxY = vertices[0].y;
    }
    for (const PixelPoint& p : vertices) {
        minX = std::min<int64_t>(minX, p.x);
        maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    const auto side = [&](size_t i, FillEdge& e) {
        const PixelPoint p = vertices[i == 0 ? n - 1 : i - 1], q = vertices[i];
        return MakeFillEdge(p.x - minX, p.y, q.x - minX, q.y, e);
    };
    std::vector<FillEdge> edges;
    const uint64_t rows = uint64_t(maxY - minY) + 1;
    if (n == 0 || rows > n || n >= UINT32_MAX) {
        edges.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            FillEdge e{};
            if (side(i, e)) edges.push_back(e);
        }
    } else {
        // A long trace of short sides: each edge placed by its top row as
        // it is made, so that the sweep needs no sort.
        std::vector<uint32_t> start(size_t(rows) + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            const PixelPoint p = vertices[i == 0 ? n - 1 : i - 1], q = vertices[i];
            if (p.y != q.y) ++start[size_t(std::min(p.y, q.y) - minY) + 1];
        }
        for (size_t r = 1; r <= size_t(rows); ++r) start[r] += start[r - 1];
        edges.resize(start[size_t(rows)]);
        for (size_t i = 0; i < n; ++i) {
            FillEdge e{};
            if (side(i, e)) edges[start[size_t(e.top - minY)]++] = e;
        }
    }
    sweep = FillSweep(std::move(edges), maxX - minX + 1);
}

void AppendFillSpans(const std::vector<PixelPoint>& vertices, int32_t width, int32_t height,
                     std::vector<Span>& out) {
    ForEachFillSpan(vertices, width, height, [&](int32_t y, int32_t x0, int32_t x1) { out.push_back(Span{y, x0, x1}); });
}

std::vector<std::pair<PixelPoint, PixelPoint>> ContourSegments(const std::vector<PixelPoint>& contour,
                                                             bool filled) {
    std::vector<std::pair<PixelPoint, PixelPoint>> segments;
    segments.reserve(contour.size() + 1);
    ForEachContourSegment(contour, filled,
                          [&](const PixelPoint& a, const PixelPoint& b) { segments.emplace_back(a, b); });
    return segments;
}

}  // namespace runs
}  // namespace falvoret
