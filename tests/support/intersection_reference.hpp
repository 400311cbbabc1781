// LineContourIntersection restated from its definition, sharing none of the
// library's steps: the candidate test point by point, the nearest candidates
// as minima over (distance, tie-breaks), and the stretch as the candidates
// reachable from the start crossing through neighbouring candidates on the
// closed contour. The fuzzer, the extreme-input tables and the random
// differential test compare the library against it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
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

    // Nearest the start, the lower index on a tie; nearest the end, the one
    // nearer the start and then the lower index on a tie.
    const Candidate c = *std::min_element(
        candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return std::tie(a.dS, a.index) < std::tie(b.dS, b.index);
        });
    const Candidate q = *std::min_element(
        candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return std::tie(a.dE, a.dS, a.index) < std::tie(b.dE, b.dS, b.index);
        });

    bool hasStart = false, hasEnd = false;
    if (c.dE >= c.dS) {
        hasStart = true;
        // The stretch: every candidate reached from C by steps to a
        // neighbouring index (count - 1 and 0 are neighbours) that is a
        // candidate. It can hold no more than the candidates there are, and
        // is the whole contour when every point is one.
        std::vector<char> reached(static_cast<size_t>(count), 0);
        std::vector<int32_t> frontier{c.index};
        reached[static_cast<size_t>(c.index)] = 1;
        while (!frontier.empty()) {
            const int32_t i = frontier.back();
            frontier.pop_back();
            // One step up and one down (count - 1 steps up).
            for (const int64_t step : {int64_t{1}, int64_t{count} - 1}) {
                const int32_t j = static_cast<int32_t>((i + step) % count);
                if (isCandidate[static_cast<size_t>(j)] && !reached[static_cast<size_t>(j)]) {
                    reached[static_cast<size_t>(j)] = 1;
                    frontier.push_back(j);
                }
            }
        }
        hasEnd = !reached[static_cast<size_t>(q.index)];
    } else {
        hasEnd = q.dS > q.dE;
    }

    // Both crossings or neither complete the call; one alone answers 0.
    return {FvBool(hasStart == hasEnd ? 1 : 0), uint8_t(hasStart), uint8_t(hasEnd),
            hasStart ? c.index : -1, hasEnd ? q.index : -1};
}

}  // namespace falvoret_test
