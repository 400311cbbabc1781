// The steps of the line-contour intersection, apart from its frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
std::vector<int32_t> WalkStretch(int32_t count, int32_t first, size_t candidateCount,
                                 const CandidateFlags& isCandidate);

// The candidate nearest lineStart and the one nearest lineEnd, taken by two
// stable sorts of `candidates` (non-empty), by distance to the start and then
// by distance to the end; `candidates` is left in that order. Ties go to the
// lower index, and for the end to the one nearer the start first.
struct NearestCandidates {
    IntersectionCandidate toStart;
    IntersectionCandidate toEnd;
};
NearestCandidates SortByNearness(std::vector<IntersectionCandidate>& candidates);

// The answer, slot by slot: the contour index of the crossing near lineStart
// and of the one near lineEnd, each empty when there is none.
struct CrossingSlots {
    std::optional<int32_t> start;
    std::optional<int32_t> end;
};

// Picks the crossings from the candidates: the candidate nearest lineStart
// is the start crossing when it is not nearer lineEnd, and then the one
// nearest lineEnd is the end crossing when it lies outside the stretch of
// consecutive candidates around it. Without a start crossing, the candidate
// nearest lineEnd is the end crossing when it is nearer lineEnd than
// lineStart.
CrossingSlots FindCrossings(std::vector<IntersectionCandidate>& candidates, int32_t count);

}  // namespace falvoret
