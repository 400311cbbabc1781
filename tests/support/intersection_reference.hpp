// A plain, step-by-step model of LineContourIntersection: the candidate
// test, both stable sorts and the stretch walk written out the slow obvious
// way. The fuzzer, the extreme-input tables and the thread stress compare the
// library against it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "falvoret.h"

namespace falvoret_test {

// Single-precision Euclidean distance of the exact (64-bit) differences.
inline double ReferenceDistance(Point p, Point q) {
    const int64_t dx = int64_t{p.x} - q.x;
    const int64_t dy = int64_t{p.y} - q.y;
    const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
    const float sx = fx * fx, sy = fy * fy;
    const float sum = sx + sy;
    return static_cast<double>(std::sqrt(sum));
}

struct ReferenceIntersection {
    FvBool returned;
    uint8_t hasStart, hasEnd;
    int32_t startIndex, endIndex;
};

inline ReferenceIntersection ReferenceLineContourIntersection(const Point* points, int32_t count,
                                                              Point lineStart, Point lineEnd,
                                                              int32_t tolerance, bool extendLine) {
    struct Candidate {
        int32_t index;
        double dS, dE;
    };
    const double length = ReferenceDistance(lineStart, lineEnd);
    const double t = tolerance;
    std::vector<Candidate> candidates;
    std::vector<char> isCandidate(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const Point p = points[i];
        const double dS = ReferenceDistance(lineStart, p);
        const double dE = ReferenceDistance(lineEnd, p);
        double theta = 0.0;
        AngleBetweenTwoLine(lineStart, p, lineEnd, &theta);
        if (theta > 180.0) theta = 360.0 - theta;
        const double h = dS * std::sin(theta * 0.017453292519943295);
        if (t >= h && (extendLine || dE < t || dS <= t || std::fabs((dE + dS) - length) <= t)) {
            candidates.push_back({i, dS, dE});
            isCandidate[static_cast<size_t>(i)] = 1;
        }
    }
    if (candidates.empty()) return {1, 0, 0, -1, -1};

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.dS < b.dS; });
    const Candidate c = candidates.front();
    std::vector<Candidate> crossings;
    if (c.dE >= c.dS) crossings.push_back(c);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.dE < b.dE; });
    const Candidate q = candidates.front();

    if (!crossings.empty()) {
        const int32_t n = count;
        std::vector<int32_t> stretch{c.index};
        int32_t down = c.index, up = c.index;
        bool downOpen = true, upOpen = true;
        for (;;) {
            if (downOpen) {
                down = down - 1 == -1 ? n - 1 : down - 1;
                if (isCandidate[static_cast<size_t>(down)]) {
                    stretch.push_back(down);
                } else {
                    downOpen = false;
                }
                if (!upOpen) continue;
            } else if (!upOpen) {
                break;
            }
            up = up + 1 == n ? 0 : up + 1;
            if (isCandidate[static_cast<size_t>(up)]) {
                stretch.push_back(up);
            } else {
                upOpen = false;
            }
            if (stretch.size() >= candidates.size()) break;
        }
        if (std::find(stretch.begin(), stretch.end(), q.index) == stretch.end()) {
            crossings.push_back(q);
        }
    } else if (q.dS > q.dE) {
        crossings.push_back(q);
    }

    if (crossings.size() == 2) return {1, 1, 1, crossings[0].index, crossings[1].index};
    const Candidate x = crossings.front();
    if (x.dE >= x.dS) return {0, 1, 0, x.index, -1};
    return {0, 0, 1, -1, x.index};
}

}  // namespace falvoret_test
