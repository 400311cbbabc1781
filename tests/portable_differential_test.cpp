// The library built without OpenCV against the library on OpenCV: all nine
// exports on the same arguments, from the trace generators and the inputs at
// the edges, must give the same result byte and write the same bytes, a
// refusal's untouched outputs and what lies past a written outline included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "falvoret.h"
#include "support/pattern.hpp"
#include "support/portable_library.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr size_t kGuard = 16;  // points past a written outline that must stay as they were

// Each call runs on outputs preset to the pattern and records them whole.

CallRecord Matrix(const Exports& e, Point c, Point s, Point t, bool nullOut = false) {
    // An entry that one library writes and the other leaves alone shows up as a difference from
    // the pattern. With nullOut the array is still recorded, though the call never sees it.
    double m[6];
    FillPattern(m, 6);
    CallRecord r{e.getRotationTransMat(c, s, t, nullOut ? nullptr : m), {}};
    AppendBytes(r.bytes, m, 6);
    return r;
}

// The buffer is sized from pts and not from count, so a count above pts.size() is only for calls
// that must be refused. An empty trace is passed as a null pointer whatever count says, which is
// how the null input is tested.
CallRecord Rotate(const Exports& e, Point c, double angle, const Trace& pts, int32_t count) {
    std::vector<Point> out = PatternBuffer<Point>(pts.size() + kGuard);
    CallRecord r{e.rotatePoints(c, angle, count, pts.empty() ? nullptr : pts.data(), out.data()), {}};
    AppendBytes(r.bytes, out.data(), out.size());
    return r;
}

// Here m may be null as well. The buffer follows the same rule as in Rotate: its size comes from
// pts, with the guard points behind.
CallRecord Map(const Exports& e, const double* m, const Trace& pts, int32_t count) {
    std::vector<Point> out = PatternBuffer<Point>(pts.size() + kGuard);
    CallRecord r{e.rotateAndScalePoints(m, count, pts.empty() ? nullptr : pts.data(), out.data()), {}};
    AppendBytes(r.bytes, out.data(), out.size());
    return r;
}

CallRecord Angle(const Exports& e, Point v, Point a, Point b) {
    double angle;
    FillPattern(&angle);
    CallRecord r{e.angleBetweenTwoLine(v, a, b, &angle), {}};
    // Recording bytes is stricter than comparing doubles: 0.0 and -0.0 count as different, while
    // two NaNs with the same bits count as equal.
    AppendBytes(r.bytes, &angle, 1);
    return r;
}

CallRecord Intersect(const Exports& e, const Trace& pts, Point from, Point to, int32_t tolerance,
                     FvBool extend) {
    // The whole struct is preset and recorded, so a field that only one library fills in is caught
    // even when the result byte agrees.
    LineContourResult result;
    FillPattern(&result);
    CallRecord r{e.lineContourIntersection(pts.data(), int32_t(pts.size()), from, to, tolerance,
                                           extend, &result),
                 {}};
    AppendBytes(r.bytes, &result, 1);
    return r;
}

CallRecord Area(const Exports& e, const Trace& pts, int32_t count, bool nullOut = false) {
    int32_t area;
    FillPattern(&area);
    CallRecord r{e.contourArea(pts.empty() ? nullptr : pts.data(), count, nullOut ? nullptr : &area), {}};
    AppendBytes(r.bytes, &area, 1);
    return r;
}

using RebuildCall = FvBool (*)(const Point*, int32_t, Point*, int32_t*);

// A rebuild into a patterned buffer of the header's bound plus a guard band.
CallRecord Rebuild(RebuildCall call, int32_t margin, const Trace& pts, int32_t count) {
    // The bound uses the real length of pts and not count, so a call refused for a count of 0 or
    // -1 still gets a full-sized buffer in which a stray write would show. The margin must be the
    // one that belongs to the export being called, since the bound depends on it.
    const uint64_t bound = pts.empty() ? 0 : FalvoretRebuildOutlineBound(pts.data(), int32_t(pts.size()), margin);
    std::vector<Point> out = PatternBuffer<Point>(size_t(bound) + kGuard);
    int32_t n;
    // The count is preset too, so a refusal that leaves it alone is told apart from one that
    // stores 0.
    FillPattern(&n);
    CallRecord r{call(pts.empty() ? nullptr : pts.data(), count, out.data(), &n), {}};
    AppendBytes(r.bytes, &n, 1);
    // The whole buffer is recorded and not just the n points written, so the comparison also
    // covers the unused part of the bound and the guard.
    AppendBytes(r.bytes, out.data(), out.size());
    return r;
}

// All four raster exports on one trace, each against its OpenCV twin.
void ExpectSameRaster(const Trace& pts, const char* what) {
    // `cv` is the table of exports of the library on OpenCV and `own` that of the build without
    // it. The checks below are EXPECTs, so one trace reports every export that differs.
    const Exports& cv = LinkedExports();
    const Exports& own = PortableExports();
    const int32_t n = int32_t(pts.size());
    EXPECT_EQ(Area(own, pts, n), Area(cv, pts, n)) << what << ": ContourArea";
    EXPECT_EQ(Rebuild(own.getContourPointByPoint, FALVORET_POINT_BY_POINT_MARGIN, pts, n),
              Rebuild(cv.getContourPointByPoint, FALVORET_POINT_BY_POINT_MARGIN, pts, n))
        << what << ": GetContourPointByPoint";
    EXPECT_EQ(Rebuild(own.getContourWithLineAA, FALVORET_LINE_AA_MARGIN, pts, n),
              Rebuild(cv.getContourWithLineAA, FALVORET_LINE_AA_MARGIN, pts, n))
        << what << ": GetContourWithLineAA";
    EXPECT_EQ(Rebuild(own.getContourPointByPointEliminateSelfCross, FALVORET_ELIMINATE_SELF_CROSS_MARGIN, pts, n),
              Rebuild(cv.getContourPointByPointEliminateSelfCross, FALVORET_ELIMINATE_SELF_CROSS_MARGIN, pts, n))
        << what << ": GetContourPointByPointEliminateSelfCross";
}

TEST(PortableDifferential, RebuildsAndAreaOnTheGenerators) {
    // One generator runs through all the rounds, so the trace of a given round can only be had
    // again by replaying the rounds before it.
    Rng rng(2026);
    for (int round = 0; round < 4000; ++round) {
        const int kind = round % 8;
        ExpectSameRaster(GenerateTrace(rng, kind), kTraceKinds[kind]);
        // A failed EXPECT inside ExpectSameRaster does not end this test, so the loop stops here
        // after the first trace that differs.
        if (HasFailure()) return;
    }
}

TEST(PortableDifferential, RebuildsAndAreaOnLargeBoxesAndManyPieces) {
    // Boxes where the library on OpenCV draws on canvases and where it does
    // not, up to 20000 pixels across; the speck grids cut into hundreds of regions.
    Rng rng(5);
    for (const int radius : {300, 1000, 4000, 10000}) {
        ExpectSameRaster(WobblyLoop(rng, -7000, 12000, radius, 400, 0.05), "wobbly loop");
        // A tenth of the points on the same radius gives much longer segments: at radius 1000
        // roughly 157 pixels each instead of 16.
        ExpectSameRaster(WobblyLoop(rng, 0, 0, radius, 40, 0.2), "coarse loop");
    }
    ExpectSameRaster(SpeckGrid(16, 16, 40, 6), "speck grid");
    ExpectSameRaster(SpeckGrid(4, 30, 25, 3), "small specks");
    Trace scribble;
    // Random points over the whole square give long segments that cross one another many times.
    for (int i = 0; i < 1500; ++i) scribble.push_back(Point{Uniform(rng, 0, 1500), Uniform(rng, 0, 1500)});
    ExpectSameRaster(scribble, "scribble");
}

TEST(PortableDifferential, RasterRefusals) {
    const Exports& cv = LinkedExports();
    const Exports& own = PortableExports();
    // The first box spans 2^32 - 1, more than int32 holds. The second is small but ends at
    // INT32_MAX, so there is no room to widen it. The third has an area of 60000 * 60000 = 3.6e9,
    // above 2147483647.
    const Trace cases[] = {
        {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, 10}},                         // box overflows int32
        {{INT32_MAX - 3, INT32_MAX - 3}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX - 3}},  // margin overflows
        {{0, 0}, {60000, 0}, {60000, 60000}, {0, 60000}},                  // area above INT32_MAX
    };
    for (const Trace& t : cases) {
        const int32_t n = int32_t(t.size());
        EXPECT_EQ(Area(own, t, n), Area(cv, t, n));
        EXPECT_EQ(Rebuild(own.getContourWithLineAA, FALVORET_LINE_AA_MARGIN, t, n),
                  Rebuild(cv.getContourWithLineAA, FALVORET_LINE_AA_MARGIN, t, n));
    }
    // The trace itself is good, so only the count can be the reason for a refusal.
    const Trace some{{1, 2}, {30, 4}, {9, 40}};
    for (int32_t count : {0, -1}) {
        EXPECT_EQ(Area(own, some, count), Area(cv, some, count));
        EXPECT_EQ(Rebuild(own.getContourPointByPoint, FALVORET_POINT_BY_POINT_MARGIN, some, count),
                  Rebuild(cv.getContourPointByPoint, FALVORET_POINT_BY_POINT_MARGIN, some, count));
    }
    EXPECT_EQ(Area(own, some, 3, true), Area(cv, some, 3, true));
    // The empty trace becomes a null pointer with a count of 3, so the count alone gives no reason
    // to refuse.
    EXPECT_EQ(Area(own, {}, 3), Area(cv, {}, 3));
}

// Besides the ends of int32, 16777217 is 2^24 + 1, the first whole number a float cannot hold, and
// 100000001 becomes 100000000 in a float.
const Point kEdgePoints[] = {{0, 0},
                             {1, 0},
                             {0, -1},
                             {INT32_MAX, INT32_MAX},
                             {INT32_MIN, INT32_MIN},
                             {INT32_MIN, INT32_MAX},
                             {16777217, -16777217},
                             {100000001, 5}};

Point RandomPoint(Rng& rng) {
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    // The shift spreads the sizes over the powers of two; without it nearly all values would be
    // huge. A shift of 0 keeps the full range, 24 leaves -128 to 127 and 31 leaves only 0 or -1.
    // Both coordinates share one shift, so they are of similar scale.
    const int shift = Uniform(rng, 0, 31);
    return Point{any(rng) >> shift, any(rng) >> shift};
}

// Points to transform: a generated trace, and now and then the int32 ends.
Trace TransformInput(Rng& rng, int round) {
    Trace t = GenerateTrace(rng, round % 8);
    for (int i = 0; i < 4; ++i) t.push_back(RandomPoint(rng));
    if (round % 5 == 0) t.insert(t.end(), std::begin(kEdgePoints), std::end(kEdgePoints));
    return t;
}

TEST(PortableDifferential, RotationMatricesAndAngles) {
    const Exports& cv = LinkedExports();
    const Exports& own = PortableExports();
    // All 8 * 8 * 8 = 512 triples are tried, including those where two or all three points
    // coincide and a direction has no length.
    for (Point a : kEdgePoints) {
        for (Point b : kEdgePoints) {
            for (Point c : kEdgePoints) {
                ASSERT_EQ(Matrix(own, a, b, c), Matrix(cv, a, b, c));
                ASSERT_EQ(Angle(own, a, b, c), Angle(cv, a, b, c));
            }
        }
    }
    // The points are ordinary ones, so the null output is the only thing special about this call.
    ASSERT_EQ(Matrix(own, {0, 0}, {1, 0}, {0, 1}, true), Matrix(cv, {0, 0}, {1, 0}, {0, 1}, true));
    Rng rng(18);
    for (int i = 0; i < 200000; ++i) {
        const Point c = RandomPoint(rng);
        Point s = RandomPoint(rng), t = RandomPoint(rng);
        if (i % 3 == 0) {  // nearby points: small differences, angles near the branches
            s = Point{Uniform(rng, -50, 50), Uniform(rng, -50, 50)};
            t = Point{Uniform(rng, -50, 50), Uniform(rng, -50, 50)};
        }
        ASSERT_EQ(Matrix(own, c, s, t), Matrix(cv, c, s, t)) << i;
        ASSERT_EQ(Angle(own, c, s, t), Angle(cv, c, s, t)) << i;
    }
}

TEST(PortableDifferential, RotatePointsAndRotateAndScalePoints) {
    const Exports& cv = LinkedExports();
    const Exports& own = PortableExports();
    Rng rng(7);
    const double kAngles[] = {0, 90, -90, 180, 270, 360, 45, 1e-7, 6.8e-6, -6.8e-6, 1e9, kInf, kNaN};
    // The entries sit around limits: 2^-23 with 1e-7 just below it, 1e40 beyond the range of
    // float, and 3e9 beyond int32, each with a counterpart or neighbour on the other side, plus
    // infinity and NaN.
    const double kEntries[] = {0, 1, -1, 1.1920928955078125e-07, -1.1920928955078125e-07, 1e-7,
                               2.5, 1e40, -1e40, kInf, kNaN, 3e9, -3e9};
    std::uniform_real_distribution<double> turn(-400, 400), entry(-3, 3), shift(-1e6, 1e6);
    for (int round = 0; round < 3000; ++round) {
        const Trace pts = TransformInput(rng, round);
        const int32_t n = int32_t(pts.size());
        // Every fourth round takes the next angle of the table and starts over after the 13th:
        // round 4 uses index 1, round 48 index 12 and round 52 index 0 again.
        const double angle = round % 4 == 0 ? kAngles[round / 4 % std::size(kAngles)] : turn(rng);
        const Point c = round % 2 ? RandomPoint(rng) : Point{Uniform(rng, -900, 900), Uniform(rng, -900, 900)};
        ASSERT_EQ(Rotate(own, c, angle, pts, n), Rotate(cv, c, angle, pts, n)) << round;
        double m[6];
        for (int k = 0; k < 6; ++k) {
            const bool edge = Uniform(rng, 0, 3) == 0;
            // About one entry in four comes from the table. Entries 2 and 5 are the offsets of the
            // two rows and range up to a million; the other four are factors between -3 and 3.
            m[k] = edge ? kEntries[Uniform(rng, 0, int(std::size(kEntries)) - 1)]
                        : (k == 2 || k == 5) ? shift(rng) : entry(rng);
        }
        // This has to follow the loop, since it overrides whatever was drawn for the two
        // off-diagonal entries.
        if (round % 3 == 0) m[1] = m[3] = 0;  // the diagonal shortcut
        ASSERT_EQ(Map(own, m, pts, n), Map(cv, m, pts, n)) << round;
    }
    // Refusals and the empty call.
    const Trace some{{1, 2}, {3, 4}};
    // The six numbers are two rows of three, each ending in its offset.
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    for (int32_t count : {0, -1}) {
        EXPECT_EQ(Rotate(own, {0, 0}, 30, some, count), Rotate(cv, {0, 0}, 30, some, count));
        EXPECT_EQ(Map(own, identity, some, count), Map(cv, identity, some, count));
    }
    EXPECT_EQ(Map(own, nullptr, some, 2), Map(cv, nullptr, some, 2));
    // Rotate passes null points here, and its buffer holds only the guard, so a refusal has to
    // leave all of it as it was.
    EXPECT_EQ(Rotate(own, {0, 0}, 30, {}, 2), Rotate(cv, {0, 0}, 30, {}, 2));
}

TEST(PortableDifferential, LineContourIntersection) {
    const Exports& cv = LinkedExports();
    const Exports& own = PortableExports();
    Rng rng(3);
    for (int round = 0; round < 20000; ++round) {
        const Trace pts = GenerateTrace(rng, round % 8);
        // Both ends are drawn within 150 of the trace's first point in x and y, which keeps the
        // line near the contour. Reading pts[0] relies on the generator returning at least one
        // point.
        const Point from{pts[0].x + Uniform(rng, -150, 150), pts[0].y + Uniform(rng, -150, 150)};
        const Point to{pts[0].x + Uniform(rng, -150, 150), pts[0].y + Uniform(rng, -150, 150)};
        // The range starts at -1 so that negative and zero tolerances are compared as well.
        const int32_t tolerance = Uniform(rng, -1, 6);
        const FvBool extend = FvBool(Uniform(rng, 0, 1));
        ASSERT_EQ(Intersect(own, pts, from, to, tolerance, extend),
                  Intersect(cv, pts, from, to, tolerance, extend))
            << round;
    }
    // Differences between these corners reach 2^32 - 1 and the tolerance is the largest int32, so
    // arithmetic kept in 32 bits would overflow.
    const Trace far{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}};
    EXPECT_EQ(Intersect(own, far, {INT32_MIN, 0}, {INT32_MAX, 0}, INT32_MAX, 1),
              Intersect(cv, far, {INT32_MIN, 0}, {INT32_MAX, 0}, INT32_MAX, 1));
    EXPECT_EQ(Intersect(own, {}, {0, 0}, {1, 1}, 1, 0), Intersect(cv, {}, {0, 0}, {1, 1}, 1, 0));
}

}  // namespace
