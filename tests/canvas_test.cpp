#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "raster/canvas.hpp"
#include "raster/memory_budget.hpp"

using namespace falvoret;

namespace {

struct FrameCase {
    const char* name;
    BoundingBox box;
    int32_t margin;
    bool fits;
    CanvasFrame expected;
};

TEST(FrameAround, WidensInSixtyFourBitsAndRefusesWhatDoesNotFit) {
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
            EXPECT_THROW(FrameAround(c.box, c.margin), CanvasRefused);
            continue;
        }
        const CanvasFrame f = FrameAround(c.box, c.margin);
        EXPECT_EQ(f.originX, c.expected.originX);
        EXPECT_EQ(f.originY, c.expected.originY);
        EXPECT_EQ(f.width, c.expected.width);
        EXPECT_EQ(f.height, c.expected.height);
    }
}

TEST(EnsureMemoryFor, GrantsSmallAndRefusesMoreThanTheMachineHas) {
    EXPECT_NO_THROW(EnsureMemoryFor(0));
    EXPECT_NO_THROW(EnsureMemoryFor(uint64_t{1} << 20));
    EXPECT_THROW(EnsureMemoryFor(UINT64_MAX), CanvasRefused);
    const uint64_t available = AvailableMemoryBytes();
    ASSERT_GT(available, uint64_t{64} << 20);
    EXPECT_THROW(EnsureMemoryFor(available + (uint64_t{1} << 30)), CanvasRefused);
    EXPECT_NO_THROW(EnsureMemoryFor(uint64_t{32} << 20));
}

TEST(MakeCanvas, IsZeroedAndShapedRowsByColumns) {
    const cv::Mat canvas = MakeCanvas(CanvasFrame{5, 6, 7, 3});
    EXPECT_EQ(canvas.type(), CV_8UC1);
    EXPECT_EQ(canvas.cols, 7);
    EXPECT_EQ(canvas.rows, 3);
    EXPECT_EQ(cv::countNonZero(canvas), 0);
}

TEST(ShiftIntoFrame, KeepsOrderAndMovesToTheOrigin) {
    const Point points[] = {{10, -5}, {19, 4}, {10, -5}};
    const auto shifted = ShiftIntoFrame(points, 3, CanvasFrame{-1, -16, 32, 32});
    ASSERT_EQ(shifted.size(), 3u);
    EXPECT_EQ(shifted[0], cv::Point(11, 11));
    EXPECT_EQ(shifted[1], cv::Point(20, 20));
    EXPECT_EQ(shifted[2], cv::Point(11, 11));
}

}  // namespace
