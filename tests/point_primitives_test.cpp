/*
 * Pins exact results for the distance between two integer points and for the bounding box of a
 * point array. Distances are compared without tolerance, so both the rounding to single precision
 * and the widening to double are part of what is held. The box tests cover the order of the
 * fields, extremes at every index and the ends of the int32 range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "boundary/point_primitives.hpp"

using falvoret::BoundingBox;
using falvoret::DistanceBetweenTwoPoint;
using falvoret::GetPointsBoundingBox;

namespace {

struct DistanceCase {
    Point p, q;
    double expected;
};

TEST(DistanceBetweenTwoPoint, IsTheSinglePrecisionDistanceWidened) {
    const DistanceCase cases[] = {
        {{0, 0}, {0, 0}, 0.0},
        {{0, 0}, {3, 4}, 5.0},
        {{0, 0}, {1, 1}, 1.4142135381698608},  // sqrtf(2), not sqrt(2)
        {{0, 0}, {1, 2}, 2.2360680103302002},  // sqrtf(5)
        {{0, 0}, {4097, 1}, 4097.0},           // 4097^2 + 1 rounds to 4097^2 in float
        {{-7, 5}, {-4, 1}, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.p.x << "," << c.p.y << ")-(" << c.q.x << ","
                                        << c.q.y << ")");
        EXPECT_EQ(DistanceBetweenTwoPoint(c.p, c.q), c.expected);
        // Swapping the points only flips the signs of the differences, which squaring removes, so
        // the result must be identical.
        EXPECT_EQ(DistanceBetweenTwoPoint(c.q, c.p), c.expected);
    }
}

// A difference taken in int32 would wrap to -1 here and give a distance of 1.
TEST(DistanceBetweenTwoPoint, FarApartPointsDoNotWrap) {
    // INT_MIN..INT_MAX differs by 2^32 - 1, which float rounds to 2^32.
    EXPECT_EQ(DistanceBetweenTwoPoint({INT_MIN, 0}, {INT_MAX, 0}), 4294967296.0);
}

bool SameBox(const BoundingBox& a, const BoundingBox& b) {
    return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY;
}

TEST(GetPointsBoundingBox, OnePointIsItsOwnBox) {
    const Point p{-12, 40};
    EXPECT_TRUE(SameBox(GetPointsBoundingBox(&p, 1), BoundingBox{-12, -12, 40, 40}));
}

TEST(GetPointsBoundingBox, FieldOrderIsXBoundsThenYBounds) {
    const std::vector<Point> points{{-3, 7}, {2, -9}};
    const BoundingBox box = GetPointsBoundingBox(points.data(), 2);
    EXPECT_EQ(box.minX, -3);
    EXPECT_EQ(box.maxX, 2);
    EXPECT_EQ(box.minY, -9);
    EXPECT_EQ(box.maxY, 7);
    // The boxes in these tests are initialised by position, so swapping two fields would still
    // compile there. The offsets fix the layout at compile time.
    static_assert(offsetof(BoundingBox, maxX) == 4 && offsetof(BoundingBox, minY) == 8);
}

TEST(GetPointsBoundingBox, ExtremesAnywhereInTheArray) {
    const BoundingBox expected{-50, 60, -70, 80};
    const std::vector<Point> extremes{{-50, 0}, {60, 0}, {0, -70}, {0, 80}};
    for (size_t length : {4u, 5u, 9u, 33u}) {
        for (size_t at = 0; at < length; ++at) {
            // The four extremes, rotated through every position: first, last and inside.
            std::vector<Point> points(length, Point{1, 2});
            // The index wraps: with length 5 and at = 3 the extremes land on 3, 4, 0 and 1, and
            // index 2 keeps the filler {1, 2}, which lies inside the expected box and cannot widen
            // it.
            for (size_t k = 0; k < 4; ++k) points[(at + k) % length] = extremes[k];
            SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
            EXPECT_TRUE(SameBox(GetPointsBoundingBox(points.data(), int32_t(length)), expected));
        }
    }
}

TEST(GetPointsBoundingBox, WholeInt32Range) {
    // Each point holds the maximum of one axis and the minimum of the other, so both must be read
    // on both axes.
    const std::vector<Point> points{{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
    EXPECT_TRUE(SameBox(GetPointsBoundingBox(points.data(), 2),
                        BoundingBox{INT_MIN, INT_MAX, INT_MIN, INT_MAX}));
}

}  // namespace
