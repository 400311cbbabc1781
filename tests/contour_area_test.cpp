/*
 * Checks ContourArea, which counts the pixels of a filled polygon with its border included. Tables
 * pair point lists with exact areas, with inputs that must be refused, and with huge boxes that
 * must be answered without memory growing. Where a refusal is expected, the output is first filled
 * with a known pattern, so that a write shows even though the call returned 0. The remaining tests
 * cover an output that overlaps the input and the one-byte result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "falvoret.h"
#include "support/memory.hpp"
#include "support/pattern.hpp"

using namespace falvoret_test;

namespace {

struct AreaCase {
    const char* name;
    std::vector<Point> points;
    int32_t expected;
};

TEST(ContourArea, CountsTheFilledPolygonsPixels) {
    // Border pixels count, so a segment from 0 to 4 has 5 pixels and the right triangle has rows
    // of 5 + 4 + 3 + 2 + 1 = 15. One point, repeated or not, is 1 pixel.
    const AreaCase cases[] = {
        {"square", {{0, 0}, {9, 0}, {9, 9}, {0, 9}}, 100},
        {"moved square", {{100, 200}, {109, 200}, {109, 209}, {100, 209}}, 100},
        {"negative square", {{-5, -5}, {4, -5}, {4, 4}, {-5, 4}}, 100},
        {"single point", {{7, -3}}, 1},
        {"segment", {{0, 0}, {4, 0}}, 5},
        {"repeated point", {{3, 3}, {3, 3}, {3, 3}}, 1},
        {"collinear run", {{0, 0}, {2, 0}, {5, 0}, {9, 0}}, 10},
        {"right triangle", {{0, 0}, {4, 0}, {0, 4}}, 15},
        // Four 5-pixel edges sharing the corners and (2,2): 15, plus (1,2) and (3,2) inside.
        {"bow-tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t area = -1;
        ASSERT_EQ(ContourArea(c.points.data(), int32_t(c.points.size()), &area), 1);
        EXPECT_EQ(area, c.expected);

        // The area must not depend on the direction of travel: a signed sum would change its sign
        // here.
        std::vector<Point> reversed(c.points.rbegin(), c.points.rend());
        int32_t reversedArea = -1;
        ASSERT_EQ(ContourArea(reversed.data(), int32_t(reversed.size()), &reversedArea), 1);
        EXPECT_EQ(reversedArea, c.expected);
    }
}

TEST(ContourArea, AreaMayBeWrittenOverTheInput) {
    std::vector<Point> points{{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    // The output shares its bytes with the first point, so the export has to finish reading the
    // points before it stores the area.
    auto* area = reinterpret_cast<int32_t*>(points.data());
    ASSERT_EQ(ContourArea(points.data(), 4, area), 1);
    EXPECT_EQ(*area, 100);
}

struct RefusalCase {
    const char* name;
    std::vector<Point> points;
    int32_t count;
    // The two flags swap in a null pointer at the call, while `points` and `count` stay valid, so
    // that the null alone must cause the refusal.
    bool nullPoints;
    bool nullArea;
};

TEST(ContourArea, RefusalsLeaveTheAreaUntouched) {
    const std::vector<Point> square{{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    const RefusalCase cases[] = {
        {"count 0", square, 0, false, false},
        {"count -5", square, -5, false, false},
        {"count INT_MIN", square, INT_MIN, false, false},
        {"null points", square, 4, true, false},
        {"null area", square, 4, false, true},
        {"width overflows int32", {{INT_MIN, 0}, {INT_MAX, 0}}, 2, false, false},
        {"height overflows int32", {{0, -2}, {0, INT_MAX}}, 2, false, false},
        {"width just over int32", {{-1, 0}, {INT_MAX, 0}}, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t area;
        // The area is filled in the null-area row too, where its address isn't passed and the
        // later check holds trivially.
        FillPattern(&area);
        EXPECT_EQ(ContourArea(c.nullPoints ? nullptr : c.points.data(), c.count,
                              c.nullArea ? nullptr : &area),
                  0);
        EXPECT_TRUE(HoldsPattern(&area));
    }
}

struct HugeBoxCase {
    const char* name;
    std::vector<Point> points;
    FvBool result;
    int32_t area;  // when answered
};

TEST(ContourArea, HugeBoxesAreAnsweredByTheirAreaWithoutACanvas) {
    // No canvas is made, whatever the box: memory stays flat, an area that
    // fits is answered and one beyond INT32_MAX is refused.
    const HugeBoxCase cases[] = {
        {"thin diagonal across 200000 x 200000", {{0, 0}, {199999, 199999}}, 1, 200000},
        {"thin diagonal near the int32 ends",
         {{INT_MIN, INT_MIN}, {INT_MIN + 199999, INT_MIN + 199999}}, 1, 200000},
        {"one row 2^31 - 1 wide", {{0, 5}, {INT_MAX - 1, 5}}, 1, INT_MAX},
        {"one column 2^24 tall", {{-3, INT_MIN}, {-3, INT_MIN + (1 << 24) - 1}}, 1, 1 << 24},
        {"three rows 2^31 - 1 wide", {{0, 0}, {INT_MAX - 1, 0}, {INT_MAX - 1, 2}, {0, 2}}, 0, 0},
        {"200000 x 200000 square", {{0, 0}, {199999, 0}, {199999, 199999}, {0, 199999}}, 0, 0},
        {"46341 x 46341 square", {{0, 0}, {46340, 0}, {46340, 46340}, {0, 46340}}, 0, 0},
        {"46341 x 46340 square", {{0, 0}, {46340, 0}, {46340, 46339}, {0, 46339}}, 1, 2147441940},
    };
    for (const HugeBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The peak only ever rises, so it is read afresh for each row; otherwise growth in earlier
        // rows would count against later ones.
        const uint64_t peakBefore = PeakResidentBytes();
        int32_t area;
        FillPattern(&area);
        EXPECT_EQ(ContourArea(c.points.data(), int32_t(c.points.size()), &area), c.result);
        if (c.result == 1) {
            EXPECT_EQ(area, c.area);
        } else {
            EXPECT_TRUE(HoldsPattern(&area));
        }
        EXPECT_LT(PeakResidentBytes(), peakBefore + (uint64_t{16} << 20));
    }
}

TEST(ContourArea, ResultIsExactlyOneByte) {
    // The operand of sizeof is not evaluated, so this call with null pointers never runs.
    static_assert(sizeof(ContourArea(nullptr, 0, nullptr)) == 1, "result is one byte");
    const Point p{1, 1};
    int32_t area = 0;
    const FvBool ok = ContourArea(&p, 1, &area);
    const FvBool refused = ContourArea(&p, 0, &area);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(refused, 0);
}

}  // namespace
