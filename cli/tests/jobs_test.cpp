// The tool's own reasoning about refusals: which cause the input shows.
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

TEST(OutlineArea, TheLibrarysCountWhenItGivesOne) {
    const OutlineArea report = ReportOutlineArea(Square(0, 0, 10), 100);
    EXPECT_EQ(report.pixels, 100);
    EXPECT_EQ(report.note, "");
}

TEST(OutlineArea, WithoutACountTheNoteNamesTheCauseTheOutlineShows) {
    const std::string above = "not counted: the area is above 2147483647 pixels, more than ContourArea counts";
    const struct {
        const char* what;
        std::vector<Point> outline;
        std::string note;
    } cases[] = {
        // Its polygon alone encloses 49999^2 > INT32_MAX pixels.
        {"above int32", Square(0, 0, 50000), above},
        {"above int32, far out", Square(INT32_MIN, INT32_MIN, 50000), above},
        {"above int32, near the top", Square(INT32_MAX - 49999, INT32_MAX - 49999, 50000), above},
        // Its box holds no more than INT32_MAX pixels: memory it is, for
        // its points (the count draws no canvas).
        {"box within int32", Square(-20000, -20000, 40000),
         "not counted: the outline (4 points) is too large for the memory available"},
        // 46340^2 in the polygon, 46341^2 in the box: either.
        {"cannot tell", Square(0, 0, 46341),
         "not counted: the area is above 2147483647 pixels, or the outline (4 points) is too large for the memory "
         "available"},
        {"a thin diagonal there and back", {{0, 0}, {100000, 100000}},
         "not counted: the area is above 2147483647 pixels, or the outline (2 points) is too large for the memory "
         "available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OutlineArea report = ReportOutlineArea(c.outline, std::nullopt);
        EXPECT_FALSE(report.pixels.has_value());
        EXPECT_EQ(report.note, c.note);
    }
}

}  // namespace
}  // namespace falvoret_cli
