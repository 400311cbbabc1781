/*
 * Checks the steps a rebuild takes before it draws: widening a box into a frame, asking whether
 * memory suffices, making a blank canvas and moving points into the frame. Boxes that don't fit
 * int32 and requests beyond the memory left must throw RasterRefused. The memory tests run
 * callbacks through UnderLimit, and each callback returns a tally of broken expectations that must
 * come out as 0. One test also calls the exported GetContourPointByPoint under a limit and
 * compares its outline with one the canvas strategy drew earlier.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"

#include "raster/canvas/canvas.hpp"
#include "raster/canvas/strategy.hpp"
#include "raster/frame.hpp"
#include "raster/memory_budget.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/strategy.hpp"
#include "support/memory.hpp"

using namespace falvoret;
using falvoret_test::kAddressSpaceLimit;
using falvoret_test::kProcessLimits;
using falvoret_test::ProcessLimit;
using falvoret_test::UnderLimit;

namespace {

struct FrameCase {
    const char* name;
    BoundingBox box;
    int32_t margin;
    // When false, FrameAround must throw and `expected` is not read.
    bool fits;
    Frame expected;
};

TEST(FrameAround, WidensInSixtyFourBitsAndRefusesWhatDoesNotFit) {
    // Boxes are given as minX, maxX, minY, maxY, both ends included. For "margin 11" the origin is
    // 10 - 11 = -1 and -5 - 11 = -16, and each side is 10 + 2 * 11 = 32. The last three rows have
    // small sizes, so their outcome depends on where the widened corners land: INT_MIN + 3 - 11
    // and INT_MAX - 2 + 7 fall outside int32, while INT_MIN + 1 - 1 and INT_MAX - 1 + 1 just fit.
    const FrameCase cases[] = {
        {"plain", {10, 19, -5, 4}, 0, true, {10, -5, 10, 10}},
        {"margin 11", {10, 19, -5, 4}, 11, true, {-1, -16, 32, 32}},
        {"widest that fits", {0, INT_MAX - 1, 0, 0}, 0, true, {0, 0, INT_MAX, 1}},
        {"width INT_MAX + 1", {-1, INT_MAX - 1, 0, 0}, 0, false, {}},
        {"full range", {INT_MIN, INT_MAX, 0, 0}, 0, false, {}},
        {"height overflows", {0, 0, INT_MIN, 0}, 0, false, {}},
        {"origin below INT_MIN", {INT_MIN + 3, INT_MIN + 5, 0, 0}, 11, false, {}},
        {"far corner above INT_MAX", {0, 0, INT_MAX - 3, INT_MAX - 2}, 7, false, {}},
        {"corners exactly at the limits", {INT_MIN + 1, INT_MIN + 1, INT_MAX - 1, INT_MAX - 1}, 1,
         true, {INT_MIN, INT_MAX - 2, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fits) {
            EXPECT_THROW(FrameAround(c.box, c.margin), RasterRefused);
            continue;
        }
        const Frame f = FrameAround(c.box, c.margin);
        EXPECT_EQ(f.originX, c.expected.originX);
        EXPECT_EQ(f.originY, c.expected.originY);
        EXPECT_EQ(f.width, c.expected.width);
        EXPECT_EQ(f.height, c.expected.height);
    }
}

TEST(EnsureMemoryFor, GrantsSmallAndRefusesMoreThanTheMachineHas) {
    EXPECT_NO_THROW(EnsureMemoryFor(0));
    EXPECT_NO_THROW(EnsureMemoryFor(uint64_t{1} << 20));
    EXPECT_THROW(EnsureMemoryFor(UINT64_MAX), RasterRefused);
    const uint64_t available = AvailableMemoryBytes();
    // Without this much free memory the 32 MiB request at the end could be refused rightly, so the
    // test stops here.
    ASSERT_GT(available, uint64_t{64} << 20);
    // Free memory can change between the two calls; asking for 1 GiB more than was reported leaves
    // room for that.
    EXPECT_THROW(EnsureMemoryFor(available + (uint64_t{1} << 30)), RasterRefused);
    EXPECT_NO_THROW(EnsureMemoryFor(uint64_t{32} << 20));
}

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(EnsureMemoryFor, CountsTheAddressSpaceAndDataLimitsBeyondWhatIsUsed) {
    for (const ProcessLimit& c : kProcessLimits) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnderLimit(c, 256 * kMiB,
                             [] {
                                 int failed = 0;
                                 // With 256 MiB left, the report may not exceed the limit, 512 MiB
                                 // must be refused and 64 MiB must still be granted.
                                 failed += AvailableMemoryBytes() > 256 * kMiB;
                                 try {
                                     EnsureMemoryFor(512 * kMiB);
                                     ++failed;
                                 } catch (const RasterRefused&) {
                                 }
                                 try {
                                     EnsureMemoryFor(64 * kMiB);
                                 } catch (const RasterRefused&) {
                                     ++failed;
                                 }
                                 return failed;
                             }),
                  0);
    }
}

TEST(EnsureMemoryFor, ARebuildBeyondTheLimitIsRefusedBeforeItsCanvasIsTouched) {
    // The canvas strategy on a 20000 x 20000 square needs a 400 MB canvas; 300 MB
    // are left. (The exports take the runs strategy for such a square.)
    for (const ProcessLimit& c : kProcessLimits) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnderLimit(c, 300 * kMiB,
                             [] {
                                 const std::vector<Point> square{
                                     {0, 0}, {19999, 0}, {19999, 19999}, {0, 19999}};
                                 std::vector<Point> out(16);
                                 int32_t n = -1;
                                 // Read after the input and output vectors exist, so the 16 MiB
                                 // allowed further down covers only what the rebuilds themselves
                                 // touch.
                                 const uint64_t peak = falvoret_test::PeakResidentBytes();
                                 int failed = 0;
                                 // Both settings must throw. A rebuild that returns adds to the
                                 // tally, and `n` must keep its -1 through both attempts.
                                 for (const RebuildParameters* p : {&kPointByPointSettings, &kLineAASettings}) {
                                     try {
                                         canvas::RebuildOuterContour(square.data(), 4, out.data(), &n, *p);
                                         ++failed;
                                     } catch (const RasterRefused&) {
                                     }
                                 }
                                 failed += n != -1;
                                 failed += falvoret_test::PeakResidentBytes() > peak + 16 * kMiB;
                                 return failed;
                             }),
                  0);
    }
}

TEST(EnsureMemoryFor, ARebuildWhoseCanvasIsRefusedIsAnsweredWithoutOne) {
    // A scribble of 300 points over an 18000 x 18000 box: its canvas
    // (324 MB) would be the faster strategy (by about a third), but only
    // 300 MB are left; the runs strategy needs far less and gives the
    // canvas strategy's answer, drawn here first with no limit.
    std::vector<Point> scribble{{0, 0}, {17999, 17999}};
    // A fixed seed gives the same scribble on every run. The multiplication wraps modulo 2^32, and
    // seed >> 8 stays below 2^24, so the cast is never negative and coordinates fall in 0..17999.
    // The box is therefore set by the two points already in the list.
    uint32_t seed = 1;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int32_t(seed >> 8) % 18000;
    };
    while (scribble.size() < 300) {
        const int32_t x = next();
        scribble.push_back({x, next()});
    }
    const int32_t n = int32_t(scribble.size());
    std::vector<Point> onCanvas(1 << 21);
    int32_t want = -1;
    // Has to run outside UnderLimit, since this call needs the whole 324 MB canvas that the limit
    // below rules out.
    canvas::RebuildOuterContour(scribble.data(), n, onCanvas.data(), &want, kPointByPointSettings);
    ASSERT_GT(want, 0);
    EXPECT_EQ(UnderLimit(kAddressSpaceLimit, 300 * kMiB,
                         [&] {
                             const Route route = runs::PreferredRoute(scribble.data(), n, kPointByPointSettings);
                             // If the preferred route were not the canvas, the export would never
                             // meet the refusal and the comparison would show nothing about the
                             // fallback.
                             int failed = route != Route::Canvas;
                             std::vector<Point> out(1 << 21);
                             int32_t got = -1;
                             failed += GetContourPointByPoint(scribble.data(), n, out.data(), &got) != 1;
                             failed += got != want;
                             // The loop runs only when the counts agree; a mismatch is already in
                             // the tally, and `onCanvas` holds valid points only up to `want`.
                             for (int32_t k = 0; k < got && got == want; ++k) {
                                 failed += out[size_t(k)].x != onCanvas[size_t(k)].x ||
                                           out[size_t(k)].y != onCanvas[size_t(k)].y;
                             }
                             return failed;
                         }),
              0);
}

TEST(MakeCanvas, IsZeroedAndShapedRowsByColumns) {
    // Unequal sides make a swap of rows and columns show: width 7 must become the columns and
    // height 3 the rows. The origin has no part in the shape.
    const cv::Mat canvas = canvas::MakeCanvas(Frame{5, 6, 7, 3});
    EXPECT_EQ(canvas.type(), CV_8UC1);
    EXPECT_EQ(canvas.cols, 7);
    EXPECT_EQ(canvas.rows, 3);
    EXPECT_EQ(cv::countNonZero(canvas), 0);
}

TEST(ShiftIntoFrame, KeepsOrderAndMovesToTheOrigin) {
    const Point points[] = {{10, -5}, {19, 4}, {10, -5}};
    // The origin is subtracted from each point: (10, -5) becomes (10 + 1, -5 + 16) = (11, 11). The
    // repeated point must stay, as the result has one entry for each input.
    const auto shifted = ShiftIntoFrame(points, 3, Frame{-1, -16, 32, 32});
    ASSERT_EQ(shifted.size(), 3u);
    EXPECT_EQ(shifted[0], cv::Point(11, 11));
    EXPECT_EQ(shifted[1], cv::Point(20, 20));
    EXPECT_EQ(shifted[2], cv::Point(11, 11));
}

}  // namespace
