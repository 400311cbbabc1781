#include "geojson_edges.hpp"

#include <stdexcept>
#include <unordered_map>

namespace falvoret_cli {

namespace {

// The eight steps, counter-clockwise on screen from +x (y grows downward).
constexpr int kStep[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Where the side of a pixel facing step k (k even) starts when the border is
// walked counter-clockwise on screen, as the outline is: right side upward,
// top leftward, left downward, bottom rightward.
constexpr int kSideStart[8][2] = {{1, 1}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 0}};

int StepIndex(Point from, Point to) {
    const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x;
    const std::int64_t dy = static_cast<std::int64_t>(to.y) - from.y;
    for (int k = 0; k < 8; ++k) {
        if (dx == kStep[k][0] && dy == kStep[k][1]) return k;
    }
    throw std::logic_error("the outline's points are not 8-neighbours");
}

Corner SideStart(Point p, int k) {
    return {p.x + std::int64_t{kSideStart[k][0]}, p.y + std::int64_t{kSideStart[k][1]}};
}

// The outline's pixel edges facing outward, one corner per unit edge. The
// border follower turns counter-clockwise from the pixel it came from to
// the one it goes to, and every neighbour it passes on the way lies outside:
// the sides facing those of them that share a side are the boundary.
std::vector<Corner> UnitEdges(const std::vector<Point>& outline) {
    const std::size_t n = outline.size();
    if (n == 1) {
        const Point p = outline[0];
        return {SideStart(p, 0), SideStart(p, 2), SideStart(p, 4), SideStart(p, 6)};
    }
    std::vector<Corner> corners;
    corners.reserve(2 * n + 4);
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = outline[i];
        const int back = StepIndex(p, outline[(i + n - 1) % n]);
        int turn = (StepIndex(p, outline[(i + 1) % n]) - back) & 7;
        if (turn == 0) turn = 8;  // the end of a thread: back the way it came
        for (int j = 1; j < turn; ++j) {
            const int k = (back + j) & 7;
            if (k % 2 == 0) corners.push_back(SideStart(p, k));
        }
    }
    return corners;
}

// The corners where the boundary turns.
std::vector<Corner> Turns(const std::vector<Corner>& corners) {
    const std::size_t n = corners.size();
    std::vector<Corner> turns;
    for (std::size_t i = 0; i < n; ++i) {
        const Corner& before = corners[(i + n - 1) % n];
        const Corner& here = corners[i];
        const Corner& after = corners[(i + 1) % n];
        if (here.x - before.x != after.x - here.x || here.y - before.y != after.y - here.y) turns.push_back(here);
    }
    return turns;
}

struct CornerHash {
    std::size_t operator()(const Corner& c) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(c.y));
    }
};

}  // namespace

std::vector<std::vector<Corner>> EdgeRings(const std::vector<Point>& outline) {
    if (outline.empty()) return {};
    const std::vector<Corner> turns = Turns(UnitEdges(outline));
    // A corner met a second time is a pinch: the walk since the first visit
    // is a piece of its own, cut off and closed there.
    std::vector<std::vector<Corner>> closed;
    std::vector<Corner> open;
    std::unordered_map<Corner, std::size_t, CornerHash> at;
    for (const Corner& c : turns) {
        const auto seen = at.find(c);
        if (seen == at.end()) {
            at.emplace(c, open.size());
            open.push_back(c);
            continue;
        }
        const std::size_t first = seen->second;
        closed.emplace_back(open.begin() + static_cast<std::ptrdiff_t>(first), open.end());
        for (std::size_t i = first + 1; i < open.size(); ++i) at.erase(open[i]);
        open.resize(first + 1);
    }
    std::vector<std::vector<Corner>> rings;
    rings.reserve(closed.size() + 1);
    rings.push_back(std::move(open));
    for (std::vector<Corner>& ring : closed) rings.push_back(std::move(ring));
    return rings;
}

bool RingHolds(const std::vector<Corner>& ring, Point pixel) {
    // The centre (x + 1/2, y + 1/2), doubled to stay in integers.
    const std::int64_t qx = 2 * static_cast<std::int64_t>(pixel.x) + 1;
    const std::int64_t qy = 2 * static_cast<std::int64_t>(pixel.y) + 1;
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Corner& a = ring[i];
        const Corner& b = ring[(i + 1) % n];
        // Sides are vertical or horizontal; only vertical ones cross a row.
        if (a.x != b.x) continue;
        if ((2 * a.y > qy) != (2 * b.y > qy) && 2 * a.x > qx) inside = !inside;
    }
    return inside;
}

}  // namespace falvoret_cli
