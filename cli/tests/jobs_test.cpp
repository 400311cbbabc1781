// The tool's own reasoning: the area of a rebuilt outline, counted in place,
// and what a refusal is.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "falvoret.hpp"

#include "jobs.hpp"

namespace falvoret_cli {
namespace {

int32_t ModeMargin(RebuildMode mode) {
    for (const ModeInfo& entry : Modes()) {
        if (entry.mode == mode) return entry.margin;
    }
    return -1;
}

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

// Each refusal's kind is decided where it is made, for batch and geojson
// to act on without reading the words: only memory's are run again alone.
TEST(RunJob, EachRefusalHasItsKindAndItsWords) {
    const std::vector<Point> wide{{INT32_MIN, 0}, {INT32_MAX, 0}, {0, 5}};
    const std::string overLimit = " points, more than the 1000 that --max-points allows";
    struct Case {
        const char* name;
        Job job;
        RefusalKind kind;
        std::string words;  // the whole text, or its end after "refused: the outline may have up to N"
    };
    const auto job = [](JobKind kind, std::vector<Point> points) {
        Job made;
        made.kind = kind;
        made.points = std::move(points);
        return made;
    };
    Job limited = job(JobKind::Rebuild, Square(0, 0, 1000));
    limited.maxPoints = 1000;
    Job lineAA = limited;
    lineAA.mode = RebuildMode::LineAA;
    Job lifted = limited;
    lifted.maxPoints = INT32_MAX;
    Job onCenter = job(JobKind::Transform, Square(0, 0, 5));
    onCenter.center = onCenter.start = {3, 3};
    Job matrixOnCenter = onCenter;
    matrixOnCenter.kind = JobKind::Matrix;
    Job wideLimited = job(JobKind::Rebuild, wide);
    wideLimited.maxPoints = 1;
    const Case cases[] = {
        {"area answered", job(JobKind::Area, Square(0, 0, 10)), RefusalKind::None, ""},
        {"rebuild answered", lifted, RefusalKind::None, ""},
        {"rebuild over --max-points", limited, RefusalKind::MaxPoints, overLimit},
        {"line-aa over --max-points", lineAA, RefusalKind::MaxPoints, overLimit},
        // No bound for a box the library refuses anyway: its own cause.
        {"rebuild of a box wider than int32", wideLimited, RefusalKind::Input,
         falvoret::RefusalCause(wide, falvoret::kPointByPointMargin, falvoret::RefusedCall::Rebuild)},
        {"area of a box wider than int32", job(JobKind::Area, wide), RefusalKind::Input,
         falvoret::RefusalCause(wide, 0, falvoret::RefusedCall::ContourArea)},
        {"transform with start on the center", onCenter, RefusalKind::Input,
         "refused: start equals center, so no rotation and scale carries it to end"},
        {"matrix with start on the center", matrixOnCenter, RefusalKind::Input,
         "refused: start equals center, so no rotation and scale carries it to end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JobResult result = RunJob(c.job);
        EXPECT_EQ(result.refused, c.kind);
        if (c.kind != RefusalKind::MaxPoints) {
            EXPECT_EQ(result.refusal, c.words);
            continue;
        }
        const std::optional<uint64_t> bound = falvoret::RebuildBound(c.job.points, ModeMargin(c.job.mode));
        ASSERT_TRUE(bound.has_value());
        EXPECT_EQ(result.refusal, "refused: the outline may have up to " + std::to_string(*bound) + c.words);
        EXPECT_TRUE(result.outline.empty());
    }
}

}  // namespace
}  // namespace falvoret_cli
