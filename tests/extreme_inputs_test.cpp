// Extreme inputs for every export, as tables: coordinates at the ends of
// int32, boxes that overflow it or that no machine can hold, a million-point
// trace, one point repeated, non-finite matrices, count INT_MIN. Each gives
// the right answer or 0 with its outputs untouched; never a crash, a hang or
// a runaway allocation (every row watches the peak resident memory).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "falvoret.h"
#include "support/intersection_reference.hpp"
#include "support/memory.hpp"
#include "support/pattern.hpp"

using namespace falvoret_test;

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Takes 64-bit values so that corners near the int32 ends can be worked out without overflow, but
// the corners themselves must fit int32. `side` counts pixels: Square(kMax - 9, kMax - 9, 10) ends
// exactly at kMax.
std::vector<Point> Square(int64_t x0, int64_t y0, int64_t side) {
    const auto x1 = x0 + side - 1, y1 = y0 + side - 1;
    return {{int32_t(x0), int32_t(y0)}, {int32_t(x1), int32_t(y0)}, {int32_t(x1), int32_t(y1)},
            {int32_t(x0), int32_t(y1)}};
}

// A million points walking around the border of a side x side square,
// each border pixel visited several times in a row.
std::vector<Point> MillionPointSquare(int32_t side) {
    // Each of the four legs leaves its last corner to the next leg, so no border pixel is listed
    // twice: a side of 1000 gives 4 * 999 = 3996 pixels.
    std::vector<Point> border;
    for (int32_t x = 0; x < side - 1; ++x) border.push_back({x, 0});
    for (int32_t y = 0; y < side - 1; ++y) border.push_back({side - 1, y});
    for (int32_t x = side - 1; x > 0; --x) border.push_back({x, side - 1});
    for (int32_t y = side - 1; y > 0; --y) border.push_back({0, y});
    std::vector<Point> trace;
    trace.reserve(1000000);
    // Scaling the index spreads the million points evenly over the border in order. With 3996
    // border pixels each one repeats about 250 times, and the index stays below border.size()
    // because i stays below 1000000.
    for (size_t i = 0; i < 1000000; ++i) trace.push_back(border[i * border.size() / 1000000]);
    return trace;
}

// A closed loop of `n` points on a circle about the origin.
std::vector<Point> Circle(double radius, int n) {
    // The first point is not repeated at the end; the exports close the loop themselves.
    // Coordinates are rounded to the nearest pixel.
    std::vector<Point> loop;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        loop.push_back({int32_t(std::lround(radius * std::cos(a))),
                        int32_t(std::lround(radius * std::sin(a)))});
    }
    return loop;
}

// Guards that a row did not allocate more than it should.
class PeakWatch {
public:
    // The starting peak is taken here and compared when the object goes out of scope, so it must
    // be declared before the calls it guards and after any large input that should not count. An
    // early return from a failed ASSERT still runs the check.
    explicit PeakWatch(uint64_t budget) : before_(PeakResidentBytes()), budget_(budget) {}
    ~PeakWatch() { EXPECT_LT(PeakResidentBytes(), before_ + budget_) << "peak memory grew too much"; }

private:
    uint64_t before_, budget_;
};

// ---------------------------------------------------------------- raster

using RebuildFn = FvBool (*)(const Point*, int32_t, Point*, int32_t*);
struct RebuildExport {
    const char* name;
    RebuildFn fn;
    int32_t margin;
};
// CheckRaster pairs these by index with a row's byPoint, lineAA and selfCross expectations, so the
// order here must match the order there.
const RebuildExport kRebuilds[] = {
    {"GetContourPointByPoint", GetContourPointByPoint, FALVORET_POINT_BY_POINT_MARGIN},
    {"GetContourWithLineAA", GetContourWithLineAA, FALVORET_LINE_AA_MARGIN},
    {"GetContourPointByPointEliminateSelfCross", GetContourPointByPointEliminateSelfCross,
     FALVORET_ELIMINATE_SELF_CROSS_MARGIN},
};

// Room for any outline the header allows for the row, capped for boxes
// that must be refused anyway (their bound is billions of points).
size_t OutlineRoom(const std::vector<Point>& points, int32_t count, int32_t margin) {
    constexpr uint64_t kCap = uint64_t{1} << 18;
    // Counts of 0 or below must be refused, so no point is read and a small buffer is enough to
    // show that nothing was written.
    if (count <= 0) return 64;
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int32_t i = 0; i < count; ++i) {
        minX = std::min<int64_t>(minX, points[size_t(i)].x);
        maxX = std::max<int64_t>(maxX, points[size_t(i)].x);
        minY = std::min<int64_t>(minY, points[size_t(i)].y);
        maxY = std::max<int64_t>(maxY, points[size_t(i)].y);
    }
    // Both ends count and the margin is added on either side, all in 64 bits: x from INT_MIN to
    // INT_MAX gives 2^32 plus twice the margin, which would wrap in int32.
    const uint64_t w = uint64_t(maxX - minX + 1 + 2 * margin);
    const uint64_t h = uint64_t(maxY - minY + 1 + 2 * margin);
    if (w >= (uint64_t{1} << 31) || h >= (uint64_t{1} << 31)) return 64;
    const uint64_t bound = FalvoretRebuildOutlineBound(points.data(), count, margin);
    return bound == 0 ? 64 : size_t(std::min(kCap, bound));  // 0: the box is refused
}

// `written` is kept apart from `result` because a rebuild may return 1 without storing an outline;
// RunRebuild accepts that and leaves the verdict to its caller.
struct Outline {
    FvBool result;
    bool written;
    std::vector<Point> points;
};

// Runs a rebuild into a pattern-filled buffer of `capacity` points and
// checks that nothing beyond the reported outline changed.
Outline RunRebuild(RebuildFn fn, const std::vector<Point>& points, int32_t count, size_t capacity) {
    std::vector<Point> out = PatternBuffer<Point>(capacity);
    int32_t outCount;
    FillPattern(&outCount);
    Outline o;
    o.result = fn(points.data(), count, out.data(), &outCount);
    // Whether an outline was reported is read from the count alone: if it no longer holds the
    // pattern, the export stored something.
    o.written = !HoldsPattern(&outCount);
    if (o.written) {
        EXPECT_EQ(o.result, 1);
        EXPECT_GE(outCount, 1);
        EXPECT_LE(size_t(outCount), capacity);
        // EXPECT does not stop the function, so a wrong count is clamped to 0..capacity before it
        // is used to copy points or to find the untouched tail.
        const size_t n = std::min(size_t(std::max(outCount, 0)), capacity);
        o.points.assign(out.begin(), out.begin() + long(n));
        EXPECT_TRUE(HoldsPattern(out.data() + n, capacity - n)) << "written past the outline";
    } else {
        EXPECT_TRUE(HoldsPattern(out.data(), capacity)) << "points written without a count";
    }
    return o;
}

// What each raster export must do with a row.
enum class Expect {
    Refused,  // 0, outputs untouched
    AsOracle, // the same answer as for the row's oracle points, moved back by `shift`
    Sound,    // 1, and any outline written lies in the widened box, 8-connected
    NotRun,   // a canvas past 2^31 pixels that a large machine would grant:
              // seconds and gigabytes; such rebuilds have their own test
};

// One drawing with what each export must do with it. `count` is held apart from `points` so that a
// row can pass INT_MIN or 0 along with real points.
struct RasterRow {
    std::string name;
    std::vector<Point> points;
    int32_t count;
    // The same drawing somewhere safe: oracle = points - shift (or given).
    std::vector<Point> oracle;
    // Added to the oracle's outline to give the expected one, so it equals points minus oracle
    // wherever outlines are compared.
    int64_t shiftX, shiftY;
    Expect area, byPoint, lineAA, selfCross;
    uint64_t budget;
    // Pins the value itself. Where the shift is 0 the oracle is the same list of points, and
    // comparing the two areas would show only that the export agrees with itself.
    int64_t exactArea = -1;  // when known, the area the row must answer
    size_t room = 0;         // rebuilds' output room in points; 0: the header's bound
};

// Subtracts the shift, in 64 bits because dx and dy are; the results must fit int32.
std::vector<Point> Shifted(const std::vector<Point>& points, int64_t dx, int64_t dy) {
    std::vector<Point> out;
    for (const Point p : points) out.push_back({int32_t(p.x - dx), int32_t(p.y - dy)});
    return out;
}

RasterRow Translated(std::string name, std::vector<Point> points, int64_t dx, int64_t dy,
                     Expect area, Expect byPoint, Expect lineAA, Expect selfCross) {
    // The oracle and the count have to be taken before `points` is moved into the row.
    std::vector<Point> oracle = Shifted(points, dx, dy);
    const int32_t count = int32_t(points.size());
    return {std::move(name), std::move(points), count, std::move(oracle), dx, dy,
            area, byPoint, lineAA, selfCross, 64 * kMiB};
}

std::vector<RasterRow> RasterRows() {
    // Short names for the table: the four letters that end a row are for the area, point by point,
    // line AA and self-cross, in that order.
    constexpr Expect R = Expect::Refused, A = Expect::AsOracle, S = Expect::Sound,
                     X = Expect::NotRun;
    const int64_t kMax = INT_MAX, kMin = INT_MIN;
    std::vector<RasterRow> rows;
    // Coordinates at the ends of int32, `room` pixels from the end: each
    // export's margin fits exactly or not at all.
    const auto atEnd = [&](std::string name, std::vector<Point> points, int64_t dx, int64_t dy,
                           int64_t room) {
        // A rebuild is expected to match its oracle when its margin is at most `room`, and to
        // refuse otherwise. The area takes no margin, so it must be answered in each of these
        // rows.
        const auto fits = [room](int32_t margin) { return margin <= room ? A : R; };
        rows.push_back(Translated(std::move(name), std::move(points), dx, dy, A,
                                  fits(FALVORET_POINT_BY_POINT_MARGIN), fits(FALVORET_LINE_AA_MARGIN),
                                  fits(FALVORET_ELIMINATE_SELF_CROSS_MARGIN)));
    };
    const int64_t wide = FALVORET_POINT_BY_POINT_MARGIN, mid = FALVORET_ELIMINATE_SELF_CROSS_MARGIN;
    // The oracle lands near the origin: kMax - 9 less kMax - 100 is 91, so the same 10 x 10 square
    // starts at (91, 91), where the margins cause no trouble.
    atEnd("square touching INT_MAX", Square(kMax - 9, kMax - 9, 10), kMax - 100, kMax - 100, 0);
    // The square's last column is kMax - wide, so the widened box ends exactly at INT_MAX, the
    // last place where it still fits.
    atEnd("square the widest margin short of INT_MAX", Square(kMax - 9 - wide, kMax - 9 - wide, 10),
          kMax - 100, kMax - 100, wide);
    atEnd("square the middle margin short of INT_MAX", Square(kMax - 9 - mid, 0, 10), kMax - 100, 0,
          mid);
    atEnd("square touching INT_MIN", Square(kMin, kMin, 10), kMin + 100, kMin + 100, 0);
    atEnd("square the widest margin above INT_MIN", Square(kMin + wide, kMin + wide, 10), kMin + 100,
          kMin + 100, wide);
    // Only y is near the end here: the square starts at kMin + wide - 1, so the widest margin
    // reaches kMin - 1, one pixel outside int32.
    atEnd("square one short of the widest margin above INT_MIN", Square(0, kMin + wide - 1, 10), 0,
          kMin + 100, wide - 1);
    atEnd("one point at INT_MAX", {{INT_MAX, INT_MAX}}, kMax - 100, kMax - 100, 0);
    atEnd("one point at INT_MIN", {{INT_MIN, INT_MIN}}, kMin + 100, kMin + 100, 0);
    // Widths and heights that overflow 32 bits.
    rows.push_back(Translated("full int32 width", {{INT_MIN, 0}, {INT_MAX, 0}, {0, 5}}, 0, 0, R, R,
                              R, R));
    // From here on an overflow in one direction has to be enough: the width is too large while the
    // height is 4, and the next row turns that around.
    rows.push_back(Translated("width 2^31", {{-1, 0}, {INT_MAX, 3}}, 0, 0, R, R, R, R));
    rows.push_back(Translated("full int32 height", {{0, INT_MIN}, {3, INT_MAX}}, 0, 0, R, R, R, R));
    rows.push_back(Translated("both overflow", {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}}, 0, 0, R, R,
                              R, R));
    // A box no machine here can hold as a canvas (40 GB): no area, but the
    // rebuilds answer from the outline.
    for (RasterRow row : {Translated("200000 x 200000 box", Square(0, 0, 200000), 0, 0, R, S, S, S),
                          Translated("200000 x 200000 box near INT_MIN",
                                     Square(kMin + 50, kMin + 50, 200000), 0, 0, R, S, S, S)}) {
        // Set by hand because OutlineRoom stops at 2^18 = 262144 points, while the border of this
        // square alone has 4 * 199999 = 799996. Twice that and a little more leaves room for an
        // outline that runs outside it.
        row.room = 8 * 200000 + 64;
        row.budget = kResidentGrowthFactor * 96 * kMiB;
        rows.push_back(row);
    }
    // Huge boxes: the area is counted without a canvas, so it is answered
    // whenever it fits in int32 and refused at once when it does not.
    {
        RasterRow row = Translated("thin diagonal across 200000 x 200000",
                                   {{0, 0}, {199999, 199999}}, 0, 0, A, S, S, S);
        // The line passes through one pixel in each of its 200000 columns, so the area is small
        // although the box has 4 * 10^10 pixels.
        row.exactArea = 200000;
        row.room = 8 * 200000 + 64;
        rows.push_back(row);
    }
    {
        // The one-pixel square only fills the constructor's argument. Points, oracle, shift and
        // count are all replaced below, and they must change together. The area is 42966 * 49981 =
        // 2147483646.
        RasterRow row = Translated("rectangle 42966 x 49981, area INT32_MAX - 1",
                                   Square(kMin, 0, 1), 0, 0, A, X, X, X);
        row.points = {{0, 0}, {42965, 0}, {42965, 49980}, {0, 49980}};
        // Shifted subtracts, so a shift of (-1000, 7) puts the oracle 1000 to the right and 7 up
        // in coordinates: (0, 0) becomes (1000, -7).
        row.oracle = Shifted(row.points, -1000, 7);
        row.shiftX = -1000, row.shiftY = 7;
        row.count = 4;
        row.exactArea = 2147483646;
        rows.push_back(row);
    }
    {
        // The width is close to 2^30 and there are just two rows, so the count comes near the
        // limit in only a few long runs: 1073741823 * 2 = 2147483646.
        RasterRow row = Translated("rectangle 1073741823 x 2, area INT32_MAX - 1",
                                   {{0, 0}, {1073741822, 0}, {1073741822, 1}, {0, 1}}, 5, -9, A, X,
                                   X, X);
        row.exactArea = 2147483646;
        rows.push_back(row);
    }
    rows.push_back(Translated("segment of 2147483001 pixels", {{0, 0}, {2147483000, 0}}, 0, 0, A, X,
                              X, X));
    rows.back().exactArea = 2147483001;
    // One row of 2147483646 + 1 + 1 = 2^31 pixels, one more than int32 can hold, so even a plain
    // segment is refused.
    rows.push_back(Translated("segment of 2147483648 pixels", {{-1, 0}, {2147483646, 0}}, 0, 0, R, R,
                              R, R));
    rows.push_back(Translated("rectangle 80001 x 30000", Square(0, 0, 1), 0, 0, R, X, X, X));
    // Only the points are replaced. The count of 4 still holds, and the oracle left from the
    // one-pixel square is never read, because a refused or skipped export does not consult it. The
    // area of 80001 * 30000 = 2400030000 is beyond INT32_MAX.
    rows.back().points = {{0, 0}, {80000, 0}, {80000, 29999}, {0, 29999}};
    rows.push_back(Translated("rectangle 30000 x 80001", Square(0, 0, 1), 0, 0, R, X, X, X));
    rows.back().points = {{0, 0}, {29999, 0}, {29999, 80000}, {0, 80000}};
    // A radius of 40000 encloses about 5.0 * 10^9 pixels, too many for int32; the radius of 26000
    // in the next row encloses about 2.12 * 10^9, which fits.
    rows.push_back(Translated("circle of radius 40000", Circle(40000, 200), 0, 0, R, X, X, X));
    rows.push_back(Translated("circle of radius 26000 far out", Circle(26000, 200), -1000000000,
                              1000000000, A, X, X, X));
    // Moves the circle's centre to (-1000000000, 1000000000), while the oracle was put around
    // (1000000000, -1000000000). Only the area is compared in this row, and that does not depend
    // on the place.
    rows.back().points = Shifted(rows.back().points, 1000000000, -1000000000);
    // One point repeated: the same as the point once.
    {
        RasterRow row = Translated("one point repeated", std::vector<Point>(5000, Point{5, -7}), 0, 0,
                                   A, A, A, A);
        // The oracle has a single point, so 5000 copies must give the same area and the same
        // outlines as one.
        row.oracle = {{5, -7}};
        rows.push_back(row);
    }
    {
        std::vector<Point> square = Square(3000, 40, 30);
        std::vector<Point> repeated;
        // Makes 10000 points in which 2500 copies of a corner follow one another, so most edges
        // have zero length and the filled square must still count 30 * 30 = 900 pixels.
        for (const Point p : square) repeated.insert(repeated.end(), 2500, p);
        // Anti-aliased filling draws the zero-length edges between repeats
        // a little differently, so only the area is pinned here.
        RasterRow row = Translated("each corner repeated", repeated, 0, 0, A, S, S, S);
        row.oracle = square;
        rows.push_back(row);
    }
    // count INT_MIN and other counts that must be refused up front.
    for (const int32_t count : {INT_MIN, -1, 0}) {
        // The points are a valid square, so the count alone must cause the refusal.
        RasterRow row = Translated("count " + std::to_string(count), Square(0, 0, 10), 0, 0, R, R, R, R);
        row.count = count;
        rows.push_back(row);
    }
    return rows;
}

// Outline invariants that hold whatever the drawing: inside the widened box,
// consecutive points (and the last with the first) 8-neighbours.
void ExpectSoundOutline(const std::vector<Point>& outline, int64_t minX, int64_t maxX, int64_t minY,
                        int64_t maxY, int32_t margin) {
    // An empty outline would make the modulo below divide by zero, though the loop would not run;
    // it is a failure in any case, because a written outline needs a point.
    ASSERT_FALSE(outline.empty());
    for (size_t k = 0; k < outline.size(); ++k) {
        const Point p = outline[k], q = outline[(k + 1) % outline.size()];
        EXPECT_TRUE(p.x >= minX - margin && p.x <= maxX + margin && p.y >= minY - margin &&
                    p.y <= maxY + margin)
            << "point " << k << " outside the widened box";
        // A lone point is its own successor at distance 0, so the neighbour rule applies only from
        // two points on.
        if (outline.size() > 1) {
            // The larger of the two differences must be exactly 1, so a gap fails and so does the
            // same pixel twice in a row. The subtraction is done in 64 bits.
            EXPECT_EQ(std::max(std::abs(int64_t{q.x} - p.x), std::abs(int64_t{q.y} - p.y)), 1)
                << "points " << k << " and " << k + 1 << " are not 8-neighbours";
        }
    }
}

void CheckRaster(const RasterRow& row) {
    SCOPED_TRACE(row.name);
    // Covers the oracle calls as well as the calls under test, and reports when the function ends.
    PeakWatch watch(row.budget);
    const int32_t oracleCount = int32_t(row.oracle.size());

    {
        int32_t area;
        FillPattern(&area);
        const FvBool ok = ContourArea(row.points.data(), row.count, &area);
        // Rows give the area only Refused or AsOracle, so whatever is not refused is compared with
        // the oracle.
        if (row.area == Expect::Refused) {
            EXPECT_EQ(ok, 0) << "ContourArea";
            EXPECT_TRUE(HoldsPattern(&area)) << "ContourArea";
        } else {
            int32_t expected = -1;
            // The oracle must be answered before it can serve as a reference. A failure here
            // leaves the function, and the row's rebuilds are not run.
            ASSERT_EQ(ContourArea(row.oracle.data(), oracleCount, &expected), 1);
            EXPECT_EQ(ok, 1) << "ContourArea";
            EXPECT_EQ(area, expected) << "ContourArea";
            if (row.exactArea >= 0) {
                EXPECT_EQ(area, row.exactArea) << "ContourArea";
            }
        }
    }
    // Same order as kRebuilds, since the loop uses one index for both.
    const Expect expects[] = {row.byPoint, row.lineAA, row.selfCross};
    for (size_t e = 0; e < 3; ++e) {
        const RebuildExport& rebuild = kRebuilds[e];
        SCOPED_TRACE(rebuild.name);
        if (expects[e] == Expect::NotRun) continue;
        const Outline got = RunRebuild(rebuild.fn, row.points, row.count,
                                       row.room ? row.room : OutlineRoom(row.points, row.count, rebuild.margin));
        if (expects[e] == Expect::Refused) {
            EXPECT_EQ(got.result, 0);
            EXPECT_FALSE(got.written);
            continue;
        }
        if (expects[e] == Expect::Sound) {
            EXPECT_EQ(got.result, 1);
            // Sound accepts a result of 1 with no outline stored; the geometry is checked only
            // when there is one.
            if (got.written) {
                int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
                // The box is taken over the points that were passed, then widened by the export's
                // margin in ExpectSoundOutline.
                for (int32_t i = 0; i < row.count; ++i) {
                    minX = std::min<int64_t>(minX, row.points[size_t(i)].x);
                    maxX = std::max<int64_t>(maxX, row.points[size_t(i)].x);
                    minY = std::min<int64_t>(minY, row.points[size_t(i)].y);
                    maxY = std::max<int64_t>(maxY, row.points[size_t(i)].y);
                }
                ExpectSoundOutline(got.points, minX, maxX, minY, maxY, rebuild.margin);
            }
            continue;
        }
        const Outline want = RunRebuild(rebuild.fn, row.oracle, oracleCount,
                                        OutlineRoom(row.oracle, oracleCount, rebuild.margin));
        ASSERT_EQ(want.result, 1);
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.written, want.written);
        // Has to stop on a mismatch, since the loop below indexes both outlines by the same k.
        ASSERT_EQ(got.points.size(), want.points.size());
        for (size_t k = 0; k < got.points.size(); ++k) {
            // The shift is 64 bits wide, so the sum cannot wrap near the int32 ends, where a
            // wrapped value could look right.
            EXPECT_EQ(int64_t{got.points[k].x}, want.points[k].x + row.shiftX) << "point " << k;
            EXPECT_EQ(int64_t{got.points[k].y}, want.points[k].y + row.shiftY) << "point " << k;
        }
    }
}

TEST(ExtremeInputs, RasterExportsAnswerRightOrRefuse) {
    for (const RasterRow& row : RasterRows()) CheckRaster(row);
}

TEST(ExtremeInputs, AnAreaBeyondInt32MaxIsRefusedNotWrapped) {
    // 46341 x 46341 = 2147488281 pixels: one more row than int32 can count.
    // Counted without a canvas: refused with the area untouched.
    PeakWatch watch(16 * kMiB);
    const std::vector<Point> square = Square(-20000, 7, 46341);
    int32_t area;
    FillPattern(&area);
    EXPECT_EQ(ContourArea(square.data(), 4, &area), 0);
    EXPECT_TRUE(HoldsPattern(&area));
    // One row fewer fits: 46341 x 46340 = 2147441940.
    std::vector<Point> fits = square;
    // Corners 2 and 3 are the two with the larger y, so moving both back by one removes one whole
    // row and keeps the shape a rectangle.
    fits[2].y -= 1;
    fits[3].y -= 1;
    ASSERT_EQ(ContourArea(fits.data(), 4, &area), 1);
    EXPECT_EQ(area, 2147441940);
}

TEST(ExtremeInputs, AnOutlineRebuildPast2To31CanvasPixelsAnswersOrRefuses) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "two 2 GB canvases take minutes under a sanitizer";
#else
    // 46342 x 46342 box, widened by the margin: more than 2^31 pixels, on
    // which zeroing, counting, drawing and tracing must all hold. Answered
    // where the machine has some 9 GB to give, refused (0) elsewhere.
    const std::vector<Point> square = Square(0, 0, 46342);
    const size_t room = 4 * 46344 + 64;
    const Outline got = RunRebuild(GetContourWithLineAA, square, 4, room);
    // Both outcomes are accepted, since the memory available depends on the machine, but each has
    // to be complete: an outline that is written and sound, or a refusal that wrote nothing.
    if (got.result == 1) {
        ASSERT_TRUE(got.written);
        ExpectSoundOutline(got.points, 0, 46341, 0, 46341, FALVORET_LINE_AA_MARGIN);
        // 4 * 46341 is the number of pixels on the square's own border, so an outline cut short by
        // a wrapped index or size would fall below it.
        EXPECT_GE(got.points.size(), size_t(4 * 46341));
    } else {
        EXPECT_FALSE(got.written);
    }
#endif
}

TEST(ExtremeInputs, AMillionPointTraceIsDrawnAsItsSquare) {
    const std::vector<Point> trace = MillionPointSquare(1000);
    // Declared after the trace is built, so the budget measures what the exports and their buffers
    // add and not the input.
    PeakWatch watch(256 * kMiB);
    int32_t area = -1;
    ASSERT_EQ(ContourArea(trace.data(), int32_t(trace.size()), &area), 1);
    EXPECT_EQ(area, 1000 * 1000);
    for (const RebuildExport& rebuild : kRebuilds) {
        SCOPED_TRACE(rebuild.name);
        const int32_t n = int32_t(trace.size());
        const Outline got = RunRebuild(rebuild.fn, trace, n, OutlineRoom(trace, n, rebuild.margin));
        ASSERT_EQ(got.result, 1);
        ASSERT_TRUE(got.written);
        ExpectSoundOutline(got.points, 0, 999, 0, 999, rebuild.margin);
    }
}

// ---------------------------------------------------------------- affine

struct MatrixRow {
    const char* name;
    // Two rows of three: x' = m[0] * x + m[1] * y + m[2] and y' = m[3] * x + m[4] * y + m[5].
    double matrix[6];
    std::vector<Point> points;
    std::vector<Point> expected;
};

TEST(ExtremeInputs, NonFiniteAndHugeMatricesGiveInt32MinNotGarbage) {
    // A coordinate that is not a number or does not fit int32 becomes INT32_MIN, each coordinate
    // on its own: "NaN in m00" spoils x and leaves y at 4. A zero input does not help, since NaN *
    // 0 and infinity * 0 are not numbers either.
    constexpr int32_t M = INT32_MIN;
    const double kMaxD = std::numeric_limits<double>::max();
    // Near 2^31 floats are 128 apart. With a shift of 2^31, x = -1 rounds back to 2^31 and is out
    // of range, while -256 gives 2147483392 exactly. With -2^31, 1000 is rounded to 1024 and gives
    // -2147482624. FLT_EPSILON is 2^-23, so a shear of 2^-22 stays and moves x by 2^30 * 2^-22 =
    // 256, while 2^-27 is dropped instead of moving it by 8. INT_MAX itself becomes 2^31 as a
    // float, so the identity turns it into INT32_MIN and halving gives 1073741824.
    const MatrixRow rows[] = {
        {"NaN in m00", {kNaN, 0, 0, 0, 1, 0}, {{3, 4}, {0, 4}}, {{M, 4}, {M, 4}}},
        {"NaN in m12", {1, 0, 0, 0, 1, kNaN}, {{3, 4}}, {{3, M}}},
        {"NaN everywhere", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, {{3, 4}}, {{M, M}}},
        {"+inf scale", {kInf, 0, 0, 0, 1, 0}, {{3, 4}, {0, 4}}, {{M, 4}, {M, 4}}},
        {"-inf shift", {1, 0, -kInf, 0, 1, 0}, {{3, 4}}, {{M, 4}}},
        {"inf minus inf", {kInf, -kInf, 0, 0, 1, 0}, {{1, 1}}, {{M, 1}}},
        // Work is single precision: 1e300 becomes infinity, and infinity
        // times 0 is not a number.
        {"1e300", {1e300, 0, 0, 0, 1, 0}, {{3, 4}, {0, 4}}, {{M, 4}, {M, 4}}},
        {"DBL_MAX and -DBL_MAX", {kMaxD, 0, 0, 0, -kMaxD, 0}, {{1, 1}}, {{M, M}}},
        {"denormal becomes 0", {4.9e-324, 0, 0, 0, 1, 0}, {{3, 4}}, {{0, 4}}},
        // OpenCV's transform drops off-diagonal entries up to FLT_EPSILON,
        // and NaN. A finite one stays dropped; a NaN still makes its row's
        // coordinate INT32_MIN, and the other row is OpenCV's.
        {"NaN off the diagonal", {1, kNaN, 0, 0, 1, 0}, {{3, 4}, {3, 0}}, {{M, 4}, {M, 0}}},
        {"NaN below the diagonal", {1, 0, 0, kNaN, 1, 0}, {{3, 4}}, {{3, M}}},
        {"NaN off the diagonal, a tiny shear below it", {1, kNaN, 0, 0x1p-27, 1, 0},
         {{1 << 30, 5}}, {{M, 5}}},
        {"shear of 2^-27 is dropped", {1, 0x1p-27, 0, 0, 1, 0}, {{0, 1 << 30}, {5, 0}},
         {{0, 1 << 30}, {5, 0}}},
        {"shear of 2^-22 is kept", {1, 0x1p-22, 0, 0, 1, 0}, {{0, 1 << 30}, {5, 0}},
         {{256, 1 << 30}, {5, 0}}},
        {"shift to 2^31", {1, 0, 2147483648.0, 0, 1, 0}, {{0, 0}, {-1, 0}, {-256, 0}},
         {{M, 0}, {M, 0}, {2147483392, 0}}},
        {"shift to -2^31", {1, 0, -2147483648.0, 0, 1, 0}, {{0, 0}, {1000, 0}},
         {{M, 0}, {-2147482624, 0}}},
        {"halving the int32 ends", {0.5, 0, 0, 0, 0.5, 0}, {{INT_MAX, INT_MIN}},
         {{1073741824, -1073741824}}},
        {"identity on the int32 ends", {1, 0, 0, 0, 1, 0},
         {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {2147483520, -2147483520}},
         {{M, M}, {M, M}, {2147483520, -2147483520}}},
    };
    for (const MatrixRow& row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t n = int32_t(row.points.size());
        // One point more than the call should write; the last one must still hold the pattern
        // afterwards.
        std::vector<Point> out = PatternBuffer<Point>(row.points.size() + 1);
        ASSERT_EQ(RotateAndScalePoints(row.matrix, n, row.points.data(), out.data()), 1);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[size_t(i)].x, row.expected[size_t(i)].x) << "point " << i;
            EXPECT_EQ(out[size_t(i)].y, row.expected[size_t(i)].y) << "point " << i;
        }
        EXPECT_TRUE(HoldsPattern(&out.back()));
    }
}

TEST(ExtremeInputs, NonFiniteAnglesGiveInt32Min) {
    // Includes the centre of rotation itself: its offset is 0, but 0 times a NaN sine or cosine is
    // still NaN, so it becomes INT32_MIN like the others.
    const std::vector<Point> points{{3, 4}, {0, 0}, {INT_MAX, INT_MIN}};
    for (const double angle : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(angle);
        std::vector<Point> out = PatternBuffer<Point>(points.size());
        ASSERT_EQ(RotatePoints(Point{0, 0}, angle, int32_t(points.size()), points.data(), out.data()), 1);
        for (const Point p : out) {
            EXPECT_EQ(p.x, INT32_MIN);
            EXPECT_EQ(p.y, INT32_MIN);
        }
    }
}

TEST(ExtremeInputs, AMillionPointsTurnAQuarterExactly) {
    std::vector<Point> points;
    points.reserve(1000000);
    for (int64_t i = 0; i < 1000000; ++i) {
        // x runs through scattered values from -1000000 to 1000000 and y from -500000 to 499999.
        // The product reaches almost 8 * 10^9, which is why i is 64 bits wide.
        points.push_back({int32_t((i * 7919) % 2000001 - 1000000), int32_t(i - 500000)});
    }
    std::vector<Point> out(points.size());
    PeakWatch watch(256 * kMiB);
    // A quarter turn about the origin: (x, y) -> (y, -x), exactly, for
    // coordinates far below 2^24.
    ASSERT_EQ(RotatePoints(Point{0, 0}, 90.0, int32_t(points.size()), points.data(), out.data()), 1);
    // Errors are counted and checked once, so that a broken rotation gives one failure and not a
    // million messages.
    size_t wrong = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (out[i].x != points[i].y || out[i].y != -points[i].x) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

struct RotationRow {
    const char* name;
    Point center, start, end;
};

TEST(ExtremeInputs, RotationMatricesAtTheInt32EndsAreFinite) {
    const RotationRow rows[] = {
        {"centre INT_MIN, start INT_MAX", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
        {"start INT_MIN, end INT_MAX", {0, 0}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}},
        {"end at the centre", {INT_MAX, INT_MAX}, {INT_MIN, 0}, {INT_MAX, INT_MAX}},
        {"far start, near end", {0, 0}, {INT_MAX, 0}, {1, 0}},
    };
    for (const RotationRow& row : rows) {
        SCOPED_TRACE(row.name);
        double m[6];
        FillPattern(m, 6);
        ASSERT_EQ(GetRotationTransMat(row.center, row.start, row.end, m), 1);
        for (const double v : m) EXPECT_TRUE(std::isfinite(v));
        // A turn with one common scale has equal diagonal entries and opposite off-diagonal ones.
        // The check is exact, so both pairs must come from the same computed values, also where
        // the end lies on the centre and the scale is 0.
        EXPECT_EQ(m[0], m[4]);
        EXPECT_EQ(m[1], -m[3]);
    }
    // The start at the centre has no scale: refused, matrix untouched.
    double m[6];
    // Refilled because this array is new; all six entries must come through the refusal unchanged.
    FillPattern(m, 6);
    EXPECT_EQ(GetRotationTransMat(Point{INT_MIN, INT_MAX}, Point{INT_MIN, INT_MAX}, Point{0, 0}, m), 0);
    EXPECT_TRUE(HoldsPattern(m, 6));
}

TEST(ExtremeInputs, AnglesAtTheInt32EndsStayInRange) {
    // Used in all three roles, which makes 9 * 9 * 9 = 729 triples. Many have an arm of zero
    // length, because the vertex equals one of the other points, and those must be answered with 1
    // as well.
    const Point points[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX},
                            {INT_MAX, INT_MIN}, {0, 0},            {INT_MIN + 1, 0},
                            {570000064, 1},     {570000000, 1},    {1, 570000000}};
    for (const Point v : points) {
        for (const Point a : points) {
            for (const Point b : points) {
                // Starts outside the allowed range, so a call that returns 1 without storing an
                // angle fails the check below.
                double angle = -1;
                ASSERT_EQ(AngleBetweenTwoLine(v, a, b, &angle), 1);
                // The upper end is excluded: a tiny negative angle brought into range by adding
                // 360 may round to 360.0 itself, and that would fail here.
                EXPECT_TRUE(angle >= 0.0 && angle < 360.0)
                    << angle << " for (" << v.x << "," << v.y << ") (" << a.x << "," << a.y
                    << ") (" << b.x << "," << b.y << ")";
            }
        }
    }
}

// ---------------------------------------------------------------- counts

TEST(ExtremeInputs, CountIntMinIsRefusedByEveryExportThatTakesACount) {
    const std::vector<Point> points{{0, 0}, {9, 0}, {9, 9}};
    const double matrix[6] = {1, 0, 0, 0, 1, 0};
    PeakWatch watch(16 * kMiB);
    // One buffer and one count serve all the calls and are checked once at the end, so a write by
    // any of them is caught there.
    std::vector<Point> out = PatternBuffer<Point>(64);
    int32_t count;
    FillPattern(&count);
    EXPECT_EQ(ContourArea(points.data(), INT_MIN, &count), 0);
    for (const RebuildExport& rebuild : kRebuilds) {
        EXPECT_EQ(rebuild.fn(points.data(), INT_MIN, out.data(), &count), 0) << rebuild.name;
    }
    EXPECT_EQ(RotatePoints(Point{0, 0}, 30.0, INT_MIN, points.data(), out.data()), 0);
    EXPECT_EQ(RotateAndScalePoints(matrix, INT_MIN, points.data(), out.data()), 0);
    LineContourResult result;
    FillPattern(&result);
    EXPECT_EQ(LineContourIntersection(points.data(), INT_MIN, Point{0, 0}, Point{9, 9}, 3, 1, &result), 0);
    EXPECT_TRUE(HoldsPattern(&count));
    EXPECT_TRUE(HoldsPattern(out.data(), out.size()));
    EXPECT_TRUE(HoldsPattern(&result));
}

// ---------------------------------------------------------- intersection

struct IntersectionRow {
    const char* name;
    std::vector<Point> points;
    Point lineStart, lineEnd;
    int32_t tolerance;
    FvBool extendLine;
};

TEST(ExtremeInputs, IntersectionsAtTheExtremesMatchTheModel) {
    // The circle is about 125700 pixels around, so a million samples put roughly eight points in a
    // row on each pixel and give the export long runs of equal points.
    std::vector<Point> ring;
    for (int i = 0; i < 1000000; ++i) {
        const double a = 2 * 3.14159265358979 * i / 1000000;
        ring.push_back({int32_t(std::lround(20000 * std::cos(a))), int32_t(std::lround(20000 * std::sin(a)))});
    }
    const std::vector<IntersectionRow> rows = {
        {"million-point ring, a chord", ring, {-30000, 0}, {30000, 0}, 2, 0},
        {"million-point ring, along the line", ring, {-30000, 20000}, {30000, 20000}, 5, 1},
        {"million points, all candidates", std::vector<Point>(1000000, Point{4, 4}), {4, 4}, {40, 4}, 1, 0},
        {"one point repeated", std::vector<Point>(5000, Point{5, -7}), {5, -7}, {50, -7}, 0, 0},
        {"points at the int32 ends",
         {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {0, 0}},
         {INT_MIN, 0}, {INT_MAX, 0}, 5, 0},
        {"line across all of int32", {{0, 0}, {1, 1}, {-1, -1}}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX},
         INT_MAX, 0},
        {"tolerance INT_MIN", {{0, 0}, {1, 1}}, {0, 0}, {1, 1}, INT_MIN, 1},
        {"tolerance INT_MAX, extended", {{INT_MIN, 3}, {INT_MAX, -3}}, {0, 0}, {0, 0}, INT_MAX, 1},
    };
    for (const IntersectionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own watch, which also covers the reference calculation, so that has to
        // stay within the 256 MiB too.
        PeakWatch watch(256 * kMiB);
        const int32_t n = int32_t(row.points.size());
        LineContourResult result;
        FillPattern(&result);
        const FvBool ok = LineContourIntersection(row.points.data(), n, row.lineStart, row.lineEnd,
                                                  row.tolerance, row.extendLine, &result);
        // The expected values come from a separate reference model given the same arguments, so
        // the table lists inputs only.
        const ReferenceIntersection want = ReferenceLineContourIntersection(
            row.points.data(), n, row.lineStart, row.lineEnd, row.tolerance, row.extendLine != 0);
        EXPECT_EQ(ok, want.returned);
        // The fields are compared whatever the call returned, so the export has to fill them in
        // the same way as the model does when it returns 0.
        EXPECT_EQ(result.hasStartCrossing, want.hasStart);
        EXPECT_EQ(result.hasEndCrossing, want.hasEnd);
        EXPECT_EQ(result.startCrossingIndex, want.startIndex);
        EXPECT_EQ(result.endCrossingIndex, want.endIndex);
        // Bytes 2 and 3 must keep the pattern: the export may store its fields but not clear or
        // copy over the whole struct, which could change them.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&result);
        EXPECT_EQ(bytes[2], kPatternByte);
        EXPECT_EQ(bytes[3], kPatternByte);
    }
}

}  // namespace
