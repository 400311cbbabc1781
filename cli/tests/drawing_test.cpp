// The words on the tool's pictures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drawing.hpp"

namespace falvoret_cli {
namespace {

TEST(Legend, CountsReadInTheSingularForOne) {
    Job intersect;
    intersect.kind = JobKind::Intersect;
    // Three points for every case, so the contour's entry stays plural while the crossings vary.
    intersect.points = {{0, 0}, {0, 10}, {10, 10}};
    const struct {
        // An index of 0 is a crossing like any other: {0, 2} has to count as two, so it is the
        // presence of an index that matters, not its value.
        falvoret::Crossings crossing;
        const char* last;
    } cases[] = {
        {{std::nullopt, std::nullopt}, "0 crossings"},
        {{1, std::nullopt}, "1 crossing"},
        {{0, 2}, "2 crossings"},
    };
    for (const auto& c : cases) {
        JobResult result;
        result.crossing = c.crossing;
        const std::vector<std::string> legend = LegendOf(intersect, result);
        EXPECT_EQ(legend.front(), "contour (3 points)");
        EXPECT_EQ(legend.back(), c.last);
    }

    Job area;
    area.kind = JobKind::Area;
    area.points = {{4, 4}};
    JobResult one;
    // Set by hand, as no job is run: one point and one pixel check both singulars at once.
    one.area = 1;
    EXPECT_EQ(LegendOf(area, one), (std::vector<std::string>{"trace (1 point)", "filled: 1 pixel"}));
}

}  // namespace
}  // namespace falvoret_cli
