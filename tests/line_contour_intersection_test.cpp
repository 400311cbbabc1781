#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "boundary/point_primitives.hpp"
#include "falvoret.h"
#include "intersection/crossings.hpp"
#include "support/intersection_reference.hpp"
#include "support/pattern.hpp"
#include "support/point_ops.hpp"

using namespace falvoret_test;

namespace {

struct Answer {
    FvBool returned;
    uint8_t hasStart, hasEnd;
    int32_t startIndex, endIndex;

    bool operator==(const Answer& o) const {
        return returned == o.returned && hasStart == o.hasStart && hasEnd == o.hasEnd &&
               startIndex == o.startIndex && endIndex == o.endIndex;
    }
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "returned " << int(a.returned) << ", record " << int(a.hasStart) << ", "
              << int(a.hasEnd) << ", " << a.startIndex << ", " << a.endIndex;
}

constexpr Answer kNone{1, 0, 0, -1, -1};
Answer Both(int32_t s, int32_t e) { return {1, 1, 1, s, e}; }
Answer StartOnly(int32_t s) { return {0, 1, 0, s, -1}; }
Answer EndOnly(int32_t e) { return {0, 0, 1, -1, e}; }

// The padding bytes of the record, which no call may write.
bool PaddingHoldsPattern(const LineContourResult& r) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    return bytes[2] == kPatternByte && bytes[3] == kPatternByte;
}

// Calls the export on a record preset to the pattern; checks the padding.
Answer Intersect(const std::vector<Point>& contour, Point start, Point end, int32_t tolerance,
                 FvBool extend = 0) {
    LineContourResult record;
    FillPattern(&record);
    const FvBool returned = LineContourIntersection(contour.data(), int32_t(contour.size()),
                                                    start, end, tolerance, extend, &record);
    EXPECT_TRUE(PaddingHoldsPattern(record));
    return {returned, record.hasStartCrossing, record.hasEndCrossing, record.startCrossingIndex,
            record.endCrossingIndex};
}

struct Case {
    const char* name;
    std::vector<Point> contour;
    Point start, end;
    int32_t tolerance;
    FvBool extend;
    Answer expected;
};

void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Intersect(c.contour, c.start, c.end, c.tolerance, c.extend), c.expected);
    }
}

// A line from (0,0) to (10,0) along +x: directions along the axes are exact,
// so h is exactly 0 on the line and exactly |y| straight above lineStart.
constexpr Point kO{0, 0};
constexpr Point kX10{10, 0};

TEST(LineContourIntersection, CandidateRulesAtTheTolerance) {
    RunCases({
        {"negative tolerance admits nothing", {{0, 0}, {5, 0}, {10, 0}}, kO, kX10, -1, 0, kNone},
        {"negative tolerance, even extended", {{0, 0}, {5, 0}}, kO, kX10, -1, 1, kNone},
        {"a point on lineStart, tolerance 0", {{50, 50}, {0, 0}, {50, -50}}, kO, kX10, 0, 0,
         StartOnly(1)},
        {"exactly tolerance from lineStart qualifies", {{-2, 0}}, kO, kX10, 2, 0, StartOnly(0)},
        {"exactly tolerance from lineEnd does not", {{12, 0}}, kO, kX10, 2, 0, kNone},
        {"just inside tolerance from lineEnd", {{11, 0}}, kO, kX10, 2, 0, EndOnly(0)},
        {"beyond the start by more than tolerance", {{-3, 0}}, kO, kX10, 2, 0, kNone},
        {"on the segment with tolerance 0", {{4, 0}}, kO, kX10, 0, 0, StartOnly(0)},
        {"on the segment, nearer the end", {{6, 0}}, kO, kX10, 0, 0, EndOnly(0)},
        {"midway counts as near the start", {{5, 0}}, kO, kX10, 0, 0, StartOnly(0)},
        // Straight above lineStart: h = dS exactly, equal to the tolerance.
        {"off the line by exactly tolerance", {{0, 3}}, kO, kX10, 3, 0, StartOnly(0)},
        {"off the line by more than tolerance", {{0, 4}}, kO, kX10, 3, 0, kNone},
        {"one point that does not qualify", {{5, 7}}, kO, kX10, 2, 0, kNone},
    });
}

TEST(LineContourIntersection, ExtendLineAdmitsTheUnboundedLine) {
    // (20,0) lies on the extension beyond lineEnd: 10 from the end, 20 from
    // the start, dS + dE - L = 20 > 1.
    RunCases({
        {"not extended", {{20, 0}}, kO, kX10, 1, 0, kNone},
        {"extended", {{20, 0}}, kO, kX10, 1, 1, EndOnly(0)},
        {"any non-zero byte is true", {{20, 0}}, kO, kX10, 1, 0x80, EndOnly(0)},
        {"behind the start, extended", {{-20, 0}}, kO, kX10, 1, 1, StartOnly(0)},
        {"extended, still off the line", {{20, 2}}, kO, kX10, 1, 1, kNone},
    });
}

TEST(LineContourIntersection, OnTheLineBehindTheStartIsMissedAtToleranceZero) {
    // The distance from the line is dS * sin(angle): exactly 0 ahead of
    // lineStart, but sin(180 degrees) is 1.2e-16, so behind it a point
    // exactly on the line is a little off it.
    const Point k34{3, 4};
    RunCases({
        {"ahead of the start, tolerance 0", {{20, 0}}, kO, kX10, 0, 1, EndOnly(0)},
        {"behind the start, tolerance 0", {{-20, 0}}, kO, kX10, 0, 1, kNone},
        {"behind the start, tolerance 1", {{-20, 0}}, kO, kX10, 1, 1, StartOnly(0)},
        {"ahead on a slanted line, tolerance 0", {{30, 40}}, kO, k34, 0, 1, EndOnly(0)},
        {"behind on a slanted line, tolerance 0", {{-30, -40}}, kO, k34, 0, 1, kNone},
        {"behind on a slanted line, tolerance 1", {{-30, -40}}, kO, k34, 1, 1, StartOnly(0)},
    });
}

// A host that declares extendLine as a 32-bit integer. Calling through this
// type is what such a host does; the sanitizer check of function types would
// flag it, so it is switched off for this one call.
using WideFlagCall = FvBool (*)(const Point*, int32_t, Point, Point, int32_t, uint32_t,
                                LineContourResult*);

#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
FvBool CallWithWideFlag(const Point* points, int32_t count, Point start, Point end,
                        int32_t tolerance, uint32_t extend, LineContourResult* result) {
    // Through a volatile pointer, so that the call cannot be turned back into
    // a direct call with a narrowed argument.
    // (Cast through void(*)(), the generic function pointer type.)
    WideFlagCall volatile call =
        reinterpret_cast<WideFlagCall>(reinterpret_cast<void (*)()>(&LineContourIntersection));
    return call(points, count, start, end, tolerance, extend, result);
}

TEST(LineContourIntersection, OnlyTheLowByteOfExtendLineCounts) {
    const std::vector<Point> contour{{20, 0}};
    struct WideCase {
        uint32_t value;
        bool extended;
    } cases[] = {{256, false},       {0x101, true},       {0xFFFFFF00u, false},
                 {0x12345600u, false}, {0xFFFFFFFFu, true}, {1, true},
                 {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "extendLine = 0x" << std::hex << c.value);
        LineContourResult record;
        FillPattern(&record);
        const FvBool returned = CallWithWideFlag(contour.data(), 1, kO, kX10, 1, c.value, &record);
        EXPECT_TRUE(PaddingHoldsPattern(record));
        const Answer got{returned, record.hasStartCrossing, record.hasEndCrossing,
                         record.startCrossingIndex, record.endCrossingIndex};
        EXPECT_EQ(got, c.extended ? EndOnly(0) : kNone);
    }
}

TEST(LineContourIntersection, CrossingsNearTheStartAndTheEnd) {
    // The border of a square, one point per pixel, starting at (0,10) on its
    // left side and going round through the top.
    std::vector<Point> square;
    for (int y = 10; y > 0; --y) square.push_back({0, y});
    for (int x = 0; x < 20; ++x) square.push_back({x, 0});
    for (int y = 0; y < 20; ++y) square.push_back({20, y});
    for (int x = 20; x > 0; --x) square.push_back({x, 20});
    for (int y = 20; y > 10; --y) square.push_back({0, y});
    const int32_t left = 0;    // (0, 10)
    const int32_t right = 40;  // (20, 10)
    ASSERT_EQ(square[right], (Point{20, 10}));

    // U-shape: a run along the line near its start (indices 0-3), then away
    // and back to touch the line at (20,0), index 6.
    const std::vector<Point> u{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 5}, {20, 5},
                               {20, 0}, {20, -5}, {0, -5}};
    RunCases({
        {"a line across the square", square, {-2, 10}, {22, 10}, 0, 0, Both(left, right)},
        {"the same line reversed", square, {22, 10}, {-2, 10}, 0, 0, Both(right, left)},
        {"a line that starts on the contour and ends inside", square, {0, 10}, {10, 10}, 0, 0,
         StartOnly(left)},
        {"a line that only ends on the contour", square, {10, 10}, {20, 10}, 0, 0, EndOnly(right)},
        {"a line that misses", square, {5, 5}, {15, 15}, 0, 0, kNone},
        // The candidate nearest the start, (8,0), is nearer the end: the
        // candidate nearest the end, (9,0), is reported as the end crossing.
        {"nearest the start lies nearer the end", {{5, 5}, {8, 0}, {9, 0}, {5, -5}}, kO, kX10, 0,
         0, EndOnly(2)},
        {"a stretch near the start, end candidate outside it", u, {0, 0}, {20, 0}, 0, 0,
         Both(0, 6)},
        // Extended, (20,0) is a candidate outside the stretch, but the one
        // nearest the end, (3,0), lies in it: no end crossing.
        {"a stretch near the start, end candidate inside it", u, {0, 0}, {3, 0}, 0, 1,
         StartOnly(0)},
    });
}

TEST(LineContourIntersection, TheStretchWrapsAroundIndexZero) {
    // n = 8, F = 0; candidates at 0, 1, 7 and 6, not at 2 and 5. The stretch
    // is {0, 7, 1, 6} and holds the candidate nearest the end, 6.
    const std::vector<Point> wrap{{0, 0}, {2, 0}, {3, 5}, {5, 5}, {7, 5}, {9, 5}, {9, 0}, {1, 0}};
    std::vector<Point> withFifth = wrap;
    withFifth[4] = {5, 0};  // a candidate outside the stretch, farther from the end
    RunCases({
        {"the walk ends on the size check", wrap, kO, kX10, 0, 0, StartOnly(0)},
        {"the walk ends with both sides closed", withFifth, kO, kX10, 0, 0, StartOnly(0)},
    });
}

struct WalkCase {
    const char* name;
    int32_t count;
    int32_t first;
    std::vector<int32_t> candidates;
    std::vector<int32_t> stretch;
};

TEST(WalkStretch, GrowsDownThenUpAroundTheFirstCrossing) {
    const std::vector<WalkCase> cases{
        {"wraps around index 0", 8, 0, {0, 1, 6, 7}, {0, 7, 1, 6}},
        {"wraps, then the lower side closes last", 8, 0, {0, 1, 4, 6, 7}, {0, 7, 1, 6}},
        {"a lone candidate", 5, 3, {3}, {3}},
        {"up closes first, down goes on", 10, 5, {1, 2, 3, 4, 5, 6, 9}, {5, 4, 6, 3, 2, 1}},
        {"down closes first, up goes on", 10, 5, {0, 4, 5, 6, 7, 8}, {5, 4, 6, 7, 8}},
        {"up wraps past the last index", 6, 4, {0, 1, 4, 5}, {4, 5, 0, 1}},
        {"all of an odd contour", 5, 2, {0, 1, 2, 3, 4}, {2, 1, 3, 0, 4}},
        // The cursors meet at 2, which is then listed twice.
        {"all of an even contour", 4, 0, {0, 1, 2, 3}, {0, 3, 1, 2, 2}},
        {"a one-point contour", 1, 0, {0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<falvoret::IntersectionCandidate> list;
        for (int32_t i : c.candidates) list.push_back({i, 0.0, 0.0});
        const falvoret::CandidateFlags flags(list, c.count);
        EXPECT_EQ(falvoret::WalkStretch(c.count, c.first, list.size(), flags), c.stretch);
    }
}

TEST(LineContourIntersection, EveryPointACandidate) {
    std::vector<Point> along;
    for (int x = 0; x <= 1000; ++x) along.push_back({x, 0});
    RunCases({
        {"a small contour within tolerance", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 0}, {1, 0}, 2, 0,
         StartOnly(0)},
        {"a contour along the whole line", along, {0, 0}, {1000, 0}, 0, 0, StartOnly(0)},
        {"the same, line reversed", along, {1000, 0}, {0, 0}, 0, 0, StartOnly(1000)},
        {"one point", {{3, 0}}, kO, kX10, 0, 0, StartOnly(0)},
    });
}

TEST(LineContourIntersection, EqualDistancesGoToTheLowerIndex) {
    // (0,-1) and (0,1): both 1 from lineStart, both sqrt(101) from lineEnd.
    const std::vector<Point> above{{50, 50}, {0, -1}, {50, -50}, {0, 1}};
    const std::vector<Point> below{{50, 50}, {0, 1}, {50, -50}, {0, -1}};
    // (11,0) at index 0 and (9,0) at index 2 are both 1 from lineEnd; (9,0)
    // is nearer the start, so it is the candidate nearest the end. (11,0)
    // joins the stretch of (0,0) across the wrap; (9,0) does not.
    const std::vector<Point> endTie{{11, 0}, {5, 5}, {9, 0}, {5, -5}, {0, 0}};
    RunCases({
        {"nearest the start, tie", above, kO, kX10, 1, 0, StartOnly(1)},
        {"nearest the start, tie, mirrored", below, kO, kX10, 1, 0, StartOnly(1)},
        {"nearest the end, tie broken by the start distance", endTie, kO, kX10, 2, 0, Both(4, 2)},
    });
}

TEST(LineContourIntersection, EqualDistancesGoToTheLowerIndexWithManyCandidates) {
    // 60 candidates all exactly 5 from lineStart, separated by far points
    // that are not candidates; (0,5) is the one nearest lineEnd (0,100) and
    // occurs several times.
    const Point ring[] = {{3, 4},  {-4, 3}, {5, 0},   {-3, -4}, {4, -3}, {0, -5},
                          {-5, 0}, {4, 3},  {-3, 4},  {0, 5},   {3, -4}, {-4, -3}};
    std::vector<Point> contour;
    int32_t firstNearEnd = -1;
    for (int i = 0; i < 60; ++i) {
        contour.push_back({1000, 1000});
        const Point p = ring[i % 12];
        if (p == (Point{0, 5}) && firstNearEnd < 0) firstNearEnd = int32_t(contour.size());
        contour.push_back(p);
    }
    EXPECT_EQ(Intersect(contour, {0, 0}, {0, 100}, 5), Both(1, firstNearEnd));

    // Every point a candidate and at the same distance from both ends: the
    // lowest index is the start crossing and the whole contour its stretch.
    std::vector<Point> same(100, Point{0, 3});
    EXPECT_EQ(Intersect(same, {-4, 0}, {4, 0}, 5), StartOnly(0));
    // Alternating with non-candidates: every candidate ties on both
    // distances, so the lowest index is both C and Q.
    std::vector<Point> alternating;
    for (int i = 0; i < 80; ++i) {
        alternating.push_back({0, 3});
        alternating.push_back({500, 500});
    }
    EXPECT_EQ(Intersect(alternating, {-4, 0}, {4, 0}, 5), StartOnly(0));
}

TEST(LineContourIntersection, LineStartEqualToLineEnd) {
    RunCases({
        {"points around the single point", {{0, 0}, {5, 6}, {10, 10}, {6, 5}}, {5, 5}, {5, 5}, 1, 0,
         StartOnly(1)},
        {"a point on it", {{9, 9}, {5, 5}}, {5, 5}, {5, 5}, 0, 0, StartOnly(1)},
        {"nothing near it", {{9, 9}, {1, 1}}, {5, 5}, {5, 5}, 2, 0, kNone},
    });
}

struct RefusalCase {
    const char* name;
    int32_t count;
    bool nullPoints;
    bool nullResult;
};

TEST(LineContourIntersection, RefusalsLeaveTheRecordUntouched) {
    const std::vector<Point> contour{{0, 0}, {5, 0}, {10, 0}};
    const RefusalCase cases[] = {
        {"count 0", 0, false, false},
        {"count -5", -5, false, false},
        {"count INT32_MIN", INT32_MIN, false, false},
        {"null points", 3, true, false},
        {"null result", 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineContourResult record;
        FillPattern(&record);
        EXPECT_EQ(LineContourIntersection(c.nullPoints ? nullptr : contour.data(), c.count, kO,
                                          kX10, 2, 1, c.nullResult ? nullptr : &record),
                  0);
        EXPECT_TRUE(HoldsPattern(&record));
    }
}

// --- The call against a plain reading of its definition ------------------
//
// Every point measured with the exported angle and h taken for every point,
// with independent single-precision distances.

// The step-by-step model of the whole call, as an Answer.
Answer PlainIntersect(const std::vector<Point>& points, Point lineStart, Point lineEnd,
                      int32_t tolerance, bool extendLine) {
    const ReferenceIntersection r = ReferenceLineContourIntersection(
        points.data(), int32_t(points.size()), lineStart, lineEnd, tolerance, extendLine);
    return {r.returned, r.hasStart, r.hasEnd, r.startIndex, r.endIndex};
}

TEST(LineContourIntersection, AgreesWithAPlainReadingOnRandomContours) {
    std::mt19937 rng(20261222);
    const int steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    int withCandidates = 0, twoCrossings = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // An 8-connected walk that keeps its heading for a while, so that
        // straight runs lie along lines.
        const int n = std::uniform_int_distribution<int>(1, 200)(rng);
        std::vector<Point> contour;
        Point p{std::uniform_int_distribution<int>(-50, 50)(rng), 0};
        int heading = int(rng() % 8);
        for (int i = 0; i < n; ++i) {
            contour.push_back(p);
            if (rng() % 6 == 0) heading = (heading + int(rng() % 3) + 7) % 8;
            p.x += steps[heading][0];
            p.y += steps[heading][1];
        }
        auto near = [&](const Point& q) {
            std::uniform_int_distribution<int> jitter(-3, 3);
            return Point{q.x + jitter(rng), q.y + jitter(rng)};
        };
        const Point start = near(contour[rng() % contour.size()]);
        const Point end = (rng() % 10 == 0) ? start : near(contour[rng() % contour.size()]);
        const int32_t tolerance = std::uniform_int_distribution<int32_t>(-1, 4)(rng);
        const bool extend = rng() % 4 == 0;

        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const Answer expected = PlainIntersect(contour, start, end, tolerance, extend);
        ASSERT_EQ(Intersect(contour, start, end, tolerance, extend ? 1 : 0), expected);
        withCandidates += !(expected == kNone);
        twoCrossings += expected.hasStart && expected.hasEnd;
    }
    // The trials reach the interesting outcomes, not only "nothing found".
    EXPECT_GT(withCandidates, 1500);
    EXPECT_GT(twoCrossings, 300);
}

}  // namespace
