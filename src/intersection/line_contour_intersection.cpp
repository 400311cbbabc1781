// Where a drawn line meets a closed contour.
#include <cmath>

#include "affine/angle.hpp"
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
        const double offLine = toStart * std::sin(angle * kRadiansPerDegree);
        if (limit >= offLine) candidates.push_back({i, toStart, toEnd});
    }
    return candidates;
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
        const Crossings crossings = FindCrossings(candidates, count);

        // Field by field: the two padding bytes stay as the caller left them.
        if (crossings.found == 2) {
            result->hasStartCrossing = 1;
            result->hasEndCrossing = 1;
            result->startCrossingIndex = crossings.crossing[0].index;
            result->endCrossingIndex = crossings.crossing[1].index;
            return true;
        }
        if (crossings.found == 0) {
            result->hasStartCrossing = 0;
            result->hasEndCrossing = 0;
            result->startCrossingIndex = -1;
            result->endCrossingIndex = -1;
            return true;
        }
        const IntersectionCandidate& only = crossings.crossing[0];
        const bool nearStart = only.distToEnd >= only.distToStart;
        result->hasStartCrossing = nearStart ? 1 : 0;
        result->hasEndCrossing = nearStart ? 0 : 1;
        result->startCrossingIndex = nearStart ? only.index : -1;
        result->endCrossingIndex = nearStart ? -1 : only.index;
        return false;  // a single crossing is reported with the record filled
    });
}
