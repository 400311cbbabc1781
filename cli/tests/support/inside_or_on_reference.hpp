// The plain rule a hole's vertices are held by, one vertex against every
// side (quadratic), and generated outlines of one-pixel steps: what the
// tool's tests and benchmark hold the fast lookup to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "falvoret.h"

namespace falvoret_cli::reference {

__extension__ typedef __int128 Wide;

// Whether `q` lies inside the closed polygon (even-odd) or on one of its
// sides, in exact integer arithmetic.
inline bool InsideOrOn(const std::vector<Point>& polygon, Point q) {
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = polygon[i];
        const Point b = polygon[(i + 1) % n];
        const Wide cross = static_cast<Wide>(static_cast<int64_t>(b.x) - a.x) * (static_cast<int64_t>(q.y) - a.y) -
                           static_cast<Wide>(static_cast<int64_t>(q.x) - a.x) * (static_cast<int64_t>(b.y) - a.y);
        if (cross == 0 && std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
            q.y <= std::max(a.y, b.y)) {
            return true;
        }
        if ((a.y > q.y) != (b.y > q.y) && (b.y > a.y ? cross > 0 : cross < 0)) inside = !inside;
    }
    return inside;
}

inline std::vector<bool> HolesInsideOrOn(const std::vector<Point>& outline,
                                         const std::vector<std::vector<Point>>& holes) {
    std::vector<bool> held;
    for (const std::vector<Point>& hole : holes) {
        held.push_back(
            std::all_of(hole.begin(), hole.end(), [&](const Point& q) { return InsideOrOn(outline, q); }));
    }
    return held;
}

// The closed outline of 8-neighbour steps through `corners`, as a rebuilt
// outline is: from each corner diagonally, then straight, to the next.
inline std::vector<Point> StepsThrough(const std::vector<Point>& corners) {
    std::vector<Point> outline;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Point p = corners[i];
        const Point to = corners[(i + 1) % corners.size()];
        while (p.x != to.x || p.y != to.y) {
            outline.push_back(p);
            p.x += (to.x > p.x) - (to.x < p.x);
            p.y += (to.y > p.y) - (to.y < p.y);
        }
    }
    if (outline.empty() && !corners.empty()) outline.push_back(corners[0]);
    return outline;
}

}  // namespace falvoret_cli::reference
