// Where a drawn line meets a closed contour.
#include <algorithm>
#include <cmath>

#include "affine/angle.hpp"
#include "affine/transform_arithmetic.hpp"
#include "boundary/call_frame.hpp"
#include "boundary/point_primitives.hpp"
#include "intersection/crossings.hpp"

namespace falvoret {

std::vector<IntersectionCandidate> CollectCandidates(const Point* points, int32_t count,
                                                     Point lineStart, Point lineEnd,
                                                     int32_t tolerance, bool extendLine) {
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    const double length = DistanceBetweenTwoPoint(lineStart, lineEnd);
    const double limit = static_cast<double>(tolerance);
    // The line's own direction is the same for every point.
    const float lineDirection = RayDirection(lineStart, lineEnd);

    std::vector<IntersectionCandidate> candidates;
    for (int32_t i = 0; i < count; ++i) {
        const Point p = points[i];
        const double toStart = DistanceBetweenTwoPoint(lineStart, p);
        const double toEnd = DistanceBetweenTwoPoint(lineEnd, p);
        // The segment rule is cheap and rejects most points of a long
        // contour, so the angle and the sine are only taken after it.
        const bool nearSegment = extendLine || toEnd < limit || toStart <= limit ||
                                 std::fabs((toEnd + toStart) - length) <= limit;
        if (!nearSegment) continue;
        double angle = TurnFrom(lineDirection, RayDirection(lineStart, p));
        if (angle > 180.0) angle = 360.0 - angle;
        double offLine = toStart * std::sin(angle * kRadiansPerDegree);
#if defined(__EMSCRIPTEN__)
        // This C library's sine can be a bit off glibc's: where that bit
        // can decide, the sine as glibc gives it (slower, and rarely needed).
        if (std::fabs(offLine - limit) <= std::fabs(limit) * 0x1p-48 + 0x1p-1000) {
            offLine = toStart * LibrarySine(angle * kRadiansPerDegree);
        }
#endif
        if (limit >= offLine) candidates.push_back({i, toStart, toEnd});
    }
    return candidates;
}

std::vector<int32_t> WalkStretch(int32_t count, int32_t first, size_t candidateCount,
                                 const CandidateFlags& isCandidate) {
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

NearestCandidates SortByNearness(std::vector<IntersectionCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const IntersectionCandidate& a, const IntersectionCandidate& b) {
                         return a.distToStart < b.distToStart;
                     });
    const IntersectionCandidate toStart = candidates.front();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const IntersectionCandidate& a, const IntersectionCandidate& b) {
                         return a.distToEnd < b.distToEnd;
                     });
    return {toStart, candidates.front()};
}

CrossingSlots FindCrossings(std::vector<IntersectionCandidate>& candidates, int32_t count) {
    CrossingSlots slots;
    if (candidates.empty()) return slots;
    const NearestCandidates nearest = SortByNearness(candidates);
    const IntersectionCandidate& nearStart = nearest.toStart;
    const IntersectionCandidate& nearEnd = nearest.toEnd;
    if (nearStart.distToEnd >= nearStart.distToStart) {
        slots.start = nearStart.index;
        const std::vector<int32_t> stretch = WalkStretch(count, nearStart.index, candidates.size(),
                                                         CandidateFlags(candidates, count));
        // The end crossing's own distances are not compared: outside the
        // stretch it is a second crossing wherever it lies.
        if (std::find(stretch.begin(), stretch.end(), nearEnd.index) == stretch.end()) {
            slots.end = nearEnd.index;
        }
    } else if (nearEnd.distToStart > nearEnd.distToEnd) {
        slots.end = nearEnd.index;
    }
    return slots;
}

}  // namespace falvoret

using namespace falvoret;

namespace {

// Only the low byte of `extendLine` belongs to the caller: a host may hand
// over a wider integer whose upper bits are anything, while clang assumes
// that the caller widened the byte. A volatile byte store keeps exactly the
// low byte whatever the compiler assumes about the register around it.
bool LowByteSet(FvBool value) noexcept {
    volatile FvBool lowByte = value;
    return lowByte != 0;
}

}  // namespace

FvBool LineContourIntersection(const Point* points, int32_t count, Point lineStart, Point lineEnd,
                               int32_t tolerance, FvBool extendLine, LineContourResult* result) {
    const bool extend = LowByteSet(extendLine);
    return CallFrame([&] {
        if (count <= 0 || !AllNonNull(points, result)) return false;
        std::vector<IntersectionCandidate> candidates =
            CollectCandidates(points, count, lineStart, lineEnd, tolerance, extend);
        const CrossingSlots found = FindCrossings(candidates, count);
        // Field by field: the two padding bytes stay as the caller left them.
        result->hasStartCrossing = found.start ? 1 : 0;
        result->hasEndCrossing = found.end ? 1 : 0;
        result->startCrossingIndex = found.start.value_or(-1);
        result->endCrossingIndex = found.end.value_or(-1);
        // Both crossings or none complete the call; a single crossing is
        // reported with the record filled and 0.
        return found.start.has_value() == found.end.has_value();
    });
}
