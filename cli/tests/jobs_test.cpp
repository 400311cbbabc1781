// The tool's own reasoning: the area of a rebuilt outline, counted in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "falvoret.hpp"

#include "jobs.hpp"

namespace falvoret_cli {
namespace {

std::vector<Point> Square(int32_t x, int32_t y, int32_t side) {
    const int32_t n = side - 1;
    return {{x, y}, {x + n, y}, {x + n, y + n}, {x, y + n}};
}

// The tool's count without memory against the library's, on rebuilt
// outlines of every mode: random scribbles (crossing, touching, thin), and
// shapes with one-pixel arms, pinches and long shallow sides.
TEST(OutlinePixels, EqualsContourAreaOnRebuiltOutlines) {
    std::mt19937 random(23);
    std::vector<std::vector<Point>> traces{
        {{5, 5}},
        {{0, 0}, {40, 1}},
        {{0, 0}, {30, 30}, {0, 60}},
        {{15858, 98}, {158, 99}, {15, 1}, {9, 9}, {0, 9}},
        {{0, 0}, {50, 0}, {50, 50}, {1, 50}, {1, 2}, {48, 2}, {48, 48}, {3, 48}, {3, 4}},
        {{0, 0}, {10, 0}, {10, 30}, {11, 0}, {20, 0}, {20, 30}, {21, 0}, {30, 0}, {30, 40}, {0, 40}},
    };
    // Small boxes take the canvas path, large ones (a few sides across
    // thousands of pixels) the canvas-free one.
    for (int t = 0; t < 1700; ++t) {
        const int32_t span = 1 + static_cast<int32_t>(random() % (t < 1500 ? 80 : 4000));
        std::vector<Point> trace(1 + random() % 12);
        for (Point& p : trace) p = {static_cast<int32_t>(random() % span), static_cast<int32_t>(random() % span)};
        traces.push_back(trace);
    }
    std::size_t compared = 0;
    for (const std::vector<Point>& trace : traces) {
        for (const ModeInfo& mode : Modes()) {
            const std::optional<std::vector<Point>> outline = mode.rebuild(trace);
            ASSERT_TRUE(outline.has_value());
            if (outline->empty()) continue;
            const std::optional<int32_t> counted = falvoret::ContourArea(*outline);
            ASSERT_TRUE(counted.has_value());
            ASSERT_EQ(OutlinePixels(*outline), *counted) << mode.name << ", trace of " << trace.size() << " points";
            ++compared;
        }
    }
    EXPECT_GT(compared, 4500u);
}

TEST(OutlineArea, TheCountOrTheNoteThatItIsAboveInt32) {
    const std::vector<Point> small = *falvoret::GetContourPointByPoint(Square(0, 0, 10));
    const OutlineArea report = CountOutlineArea(small);
    EXPECT_EQ(report.pixels, falvoret::ContourArea(small));
    EXPECT_EQ(report.note, "");
    // About 50000^2 pixels: more than ContourArea counts, and no memory is
    // ever the cause, as the count takes none.
    for (const Point corner : {Point{0, 0}, Point{INT32_MIN + 20, INT32_MIN + 20}}) {
        const std::optional<std::vector<Point>> large =
            falvoret::GetContourWithLineAA(Square(corner.x, corner.y, 50000));
        ASSERT_TRUE(large && !large->empty());
        const OutlineArea above = CountOutlineArea(*large);
        EXPECT_FALSE(above.pixels.has_value());
        EXPECT_FALSE(falvoret::ContourArea(*large).has_value());
        EXPECT_EQ(above.note, "not counted: the area is above 2147483647 pixels, more than ContourArea counts");
    }
}

}  // namespace
}  // namespace falvoret_cli
