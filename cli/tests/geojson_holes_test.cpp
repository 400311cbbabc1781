// Which holes a rebuilt outline still holds: the lookup in the outline's
// runs against the plain rule, every vertex against every side.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "geojson_holes.hpp"
#include "support/inside_or_on_reference.hpp"

namespace falvoret_cli {
namespace {

using Ring = std::vector<Point>;

// Every point of the box from (x0, y0) to (x1, y1), each a hole of its own.
std::vector<Ring> EveryPoint(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    std::vector<Ring> points;
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) points.push_back({{x, y}});
    }
    return points;
}

Ring Reversed(Ring ring) { return Ring(ring.rbegin(), ring.rend()); }

TEST(HolesInsideOrOn, PointsOnTheSidesAreHeldAndTheirCollinearNeighboursOutsideAreNot) {
    // A square with its top-left corner cut on the diagonal x - y = -5.
    const Ring pentagon{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 5}};
    const struct {
        Point q;
        bool held;
    } cases[] = {
        {{0, 0}, true},    {{10, 10}, true},  {{5, 10}, true},  {{0, 5}, true},     // vertices
        {{4, 0}, true},    {{7, 10}, true},                                        // horizontal sides
        {{10, 3}, true},   {{0, 2}, true},                                         // vertical sides
        {{2, 7}, true},    {{3, 8}, true},                                         // the diagonal side
        {{5, 5}, true},    {{2, 6}, true},    {{9, 9}, true},                      // inside, beside a side
        {{11, 0}, false},  {{-1, 0}, false},  {{4, 10}, false}, {{11, 10}, false}, // horizontal sides, extended
        {{10, -1}, false}, {{10, 11}, false}, {{0, -1}, false},                    // vertical sides, extended
        {{6, 11}, false},  {{-1, 4}, false},  {{1, 7}, false},  {{5, 11}, false},  // the diagonal, extended, beside
    };
    for (const Ring& ring : {pentagon, Reversed(pentagon)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.q.x << "," << c.q.y << " of " << ring.size() << " sides");
            ASSERT_EQ(reference::InsideOrOn(ring, c.q), c.held);
            EXPECT_EQ(HolesInsideOrOn(ring, {{c.q}}), std::vector<bool>{c.held});
        }
    }
    // A hole is held only when all its vertices are, however many holes share a row.
    EXPECT_EQ(HolesInsideOrOn(pentagon, {{{1, 1}, {9, 9}, {2, 7}}, {{1, 1}, {6, 11}}, {{4, 0}, {-1, 0}}, {}}),
              (std::vector<bool>{true, false, false, true}));
    // An empty outline holds nothing but an empty hole.
    EXPECT_EQ(HolesInsideOrOn({}, {{{0, 0}}, {}}), (std::vector<bool>{false, true}));
}

// Rings of random corners (crossing themselves, with repeated points and
// sides of every slope) and of one-pixel steps through them, near the
// origin and at both ends of the int32 range.
TEST(HolesInsideOrOn, AgreesWithThePlainRuleOnGeneratedRings) {
    for (const std::int32_t offset : {0, -40, INT32_MAX - 64, INT32_MIN + 8}) {
        std::mt19937 rng(static_cast<std::uint32_t>(offset));
        std::uniform_int_distribution<std::int32_t> coordinate(0, 24), corners(1, 9);
        for (int round = 0; round < 300; ++round) {
            Ring ring;
            for (int n = corners(rng); n > 0; --n) ring.push_back({offset + coordinate(rng), offset + coordinate(rng)});
            if (round % 2 == 1) ring = reference::StepsThrough(ring);
            std::vector<Ring> holes = EveryPoint(offset - 1, offset - 1, offset + 25, offset + 25);
            for (int h = 0; h < 20; ++h) {
                Ring hole;
                for (int n = corners(rng); n > 0; --n) {
                    hole.push_back({offset + coordinate(rng), offset + coordinate(rng)});
                }
                holes.push_back(hole);
            }
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", round " << round);
            ASSERT_EQ(HolesInsideOrOn(ring, holes), reference::HolesInsideOrOn(ring, holes));
        }
    }
}

// An outline taller than a band of rows, its vertices on every row: the
// points on and beside each side, and holes that span many bands (on the
// outline of steps, those holes alone: the plain rule is slow there).
TEST(HolesInsideOrOn, AgreesWithThePlainRuleAcrossBandsOfRows) {
    const Ring diamond{{0, -6000}, {3001, 0}, {0, 6000}, {-3000, 0}};
    Ring tall{{-3000, 0}};
    std::vector<Ring> points;
    for (std::int32_t y = -6001; y <= 6001; ++y) {
        const std::int32_t edge = 3000 - (y < 0 ? -y : y) / 2;
        for (const std::int32_t x : {-edge - 1, -edge, 0, edge, edge + 1, edge + 2}) points.push_back({{x, y}});
        if (y > -6000 && y < 6000) tall.push_back({0, y});
    }
    Ring strayFar{{3002, 0}};
    strayFar.insert(strayFar.end(), tall.begin(), tall.end());
    points.push_back(tall);
    points.push_back(strayFar);
    const std::vector<bool> held = HolesInsideOrOn(diamond, points);
    ASSERT_EQ(held, reference::HolesInsideOrOn(diamond, points));
    EXPECT_TRUE(held[held.size() - 2]);
    EXPECT_FALSE(held.back());
    const Ring steps = reference::StepsThrough(diamond);
    EXPECT_EQ(HolesInsideOrOn(steps, {tall, strayFar}), (std::vector<bool>{true, false}));
    EXPECT_TRUE(reference::HolesInsideOrOn(steps, {tall})[0]);
}

}  // namespace
}  // namespace falvoret_cli
