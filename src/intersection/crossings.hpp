// The steps of the line-contour intersection, apart from its frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "falvoret.h"

namespace falvoret {

// A contour point that lies near the line.
struct IntersectionCandidate {
    int32_t index;      // position in the caller's contour
    double distToStart; // single-precision distance to lineStart, widened
    double distToEnd;   // single-precision distance to lineEnd, widened
};

// Every contour point that passes the candidate test, in ascending index
// order: within `tolerance` of the unbounded line (measured as the distance
// to lineStart times the sine of the angle at lineStart) and, unless
// `extendLine`, also near the segment (strictly within `tolerance` of
// lineEnd, within it of lineStart, or with the two distances summing to the
// segment length within it).
std::vector<IntersectionCandidate> CollectCandidates(const Point* points, int32_t count,
                                                     Point lineStart, Point lineEnd,
                                                     int32_t tolerance, bool extendLine);

// "Is this contour index a candidate?" in constant time: one flag per index.
class CandidateFlags {
public:
    CandidateFlags(const std::vector<IntersectionCandidate>& candidates, int32_t count)
        : flags_(static_cast<size_t>(count), 0) {
        for (const auto& c : candidates) flags_[static_cast<size_t>(c.index)] = 1;
    }
    bool operator()(int32_t index) const noexcept { return flags_[static_cast<size_t>(index)] != 0; }

private:
    std::vector<uint8_t> flags_;
};

// The run of consecutive candidate indices around `first` on the closed
// contour of `count` points, grown one step down and one step up per pass.
// It stops when both directions have met a non-candidate, or when it holds
// as many entries as there are candidates (then every candidate is in it;
// when the whole contour qualifies, the index where the two cursors meet may
// be listed twice).
template <class IsCandidate>
std::vector<int32_t> WalkStretch(int32_t count, int32_t first, size_t candidateCount,
                                 const IsCandidate& isCandidate) {
    std::vector<int32_t> stretch{first};
    int32_t down = first;
    int32_t up = first;
    bool downOpen = true;
    bool upOpen = true;
    for (;;) {
        if (downOpen) {
            down = (down == 0) ? count - 1 : down - 1;
            if (isCandidate(down)) {
                stretch.push_back(down);
            } else {
                downOpen = false;
            }
            // Only the downward walk left: it ends at the index where the
            // upward one closed at the latest.
            if (!upOpen) continue;
        } else if (!upOpen) {
            break;
        }
        up = (up == count - 1) ? 0 : up + 1;
        if (isCandidate(up)) {
            stretch.push_back(up);
        } else {
            upOpen = false;
        }
        if (stretch.size() >= candidateCount) break;
    }
    return stretch;
}

// The crossings found, at most two, in the order found.
struct Crossings {
    int found = 0;
    IntersectionCandidate crossing[2]{};
};

// Picks the crossings from the candidates: the candidate nearest lineStart
// is the first crossing when it is not nearer lineEnd; the candidate nearest
// lineEnd is the second when it lies outside the stretch of consecutive
// candidates around the first (or the only one, when there is no first).
// Both sorts are stable, so ties go to the lower index. `Membership` answers
// "is this index a candidate?" and is built from (candidates, count).
template <class Membership = CandidateFlags>
Crossings FindCrossings(std::vector<IntersectionCandidate>& candidates, int32_t count) {
    Crossings crossings;
    if (candidates.empty()) return crossings;

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const IntersectionCandidate& a, const IntersectionCandidate& b) {
                         return a.distToStart < b.distToStart;
                     });
    const IntersectionCandidate nearestStart = candidates.front();
    const bool hasFirst = nearestStart.distToEnd >= nearestStart.distToStart;
    if (hasFirst) crossings.crossing[crossings.found++] = nearestStart;

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const IntersectionCandidate& a, const IntersectionCandidate& b) {
                         return a.distToEnd < b.distToEnd;
                     });
    const IntersectionCandidate nearestEnd = candidates.front();

    if (hasFirst) {
        const Membership isCandidate(candidates, count);
        const std::vector<int32_t> stretch =
            WalkStretch(count, nearestStart.index, candidates.size(), isCandidate);
        if (std::find(stretch.begin(), stretch.end(), nearestEnd.index) == stretch.end()) {
            crossings.crossing[crossings.found++] = nearestEnd;
        }
    } else if (nearestEnd.distToStart > nearestEnd.distToEnd) {
        crossings.crossing[crossings.found++] = nearestEnd;
    }
    return crossings;
}

}  // namespace falvoret
