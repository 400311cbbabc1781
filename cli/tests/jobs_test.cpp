// The tool's own reasoning about refusals: which cause the input shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jobs.hpp"

namespace falvoret_cli {
namespace {

std::vector<Point> Square(int32_t x, int32_t y, int32_t side) {
    const int32_t n = side - 1;
    return {{x, y}, {x + n, y}, {x + n, y + n}, {x, y + n}};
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
