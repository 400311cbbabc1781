/*
 * Checks the point transforms and the angle function against hand-worked values, refused arguments
 * and OpenCV itself. The tables carry cases with known answers; the random tests send the same
 * points through the library and through a reference that runs cv::transform and truncates, and
 * demand equal integers. Many outputs are filled with a pattern before the call, so that a write
 * by a refused call, or one past the count, shows as a broken pattern. Generators are seeded with
 * constants, so a failing trial number can be run again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "support/pattern.hpp"
#include "support/point_ops.hpp"

using namespace falvoret_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- GetRotationTransMat -------------------------------------------------

struct MatrixCase {
    // Goes to SCOPED_TRACE, so a failure names its row of the table.
    const char* name;
    Point center, start, end;
    // Row by row: the image is (m[0]*x + m[1]*y + m[2], m[3]*x + m[4]*y + m[5]). The quarter turn
    // {0, -1, 0, 1, 0, 0} takes (10, 0) to (0, 10).
    std::array<double, 6> expected;
};

// With a the scale times the cosine and b the scale times the sine, the rows are (a, b, (1-a)*cx -
// b*cy) and (-b, a, b*cx + (1-a)*cy), which keeps the centre in place. The quarter turn has a = 0
// and b = -1.
TEST(GetRotationTransMat, BuildsTheTurnAndScaleThatCarriesStartOntoEnd) {
    // cos(-90 deg) in double is 6.1e-17, not 0: compare within 1e-15.
    const MatrixCase cases[] = {
        {"quarter turn", {0, 0}, {10, 0}, {0, 10}, {0, -1, 0, 1, 0, 0}},
        {"double scale", {0, 0}, {10, 0}, {20, 0}, {2, 0, 0, 0, 2, 0}},
        {"start equals end", {5, 5}, {9, 2}, {9, 2}, {1, 0, 0, 0, 1, 0}},
        // About (3,4): m02 = (1-a)*3 - b*4 = 7, m12 = b*3 + (1-a)*4 = 1.
        {"quarter turn off the origin", {3, 4}, {13, 4}, {3, 14}, {0, -1, 7, 1, 0, 1}},
        // Half the distance, direction 180 -> 0: theta 180, alpha -0.5.
        {"half turn and half scale", {0, 0}, {-8, 0}, {4, 0}, {-0.5, 0, 0, 0, -0.5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double matrix[6];
        FillPattern(matrix, 6);
        ASSERT_EQ(GetRotationTransMat(c.center, c.start, c.end, matrix), 1);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(matrix[i], c.expected[i], 1e-15) << "m[" << i << "]";
    }
}

TEST(GetRotationTransMat, IsOpenCVsMatrixFromFastAtan2AndFloatDistances) {
    // The angle is a difference of two fastAtan2 directions taken in float,
    // the scale a quotient of float distances: bit for bit.
    double matrix[6];
    ASSERT_EQ(GetRotationTransMat({7, -3}, {40, 11}, {-25, 60}, matrix), 1);
    // fastAtan2 takes y first. Start minus centre is (40 - 7, 11 + 3) = (33, 14), and end minus
    // centre is (-25 - 7, 60 + 3) = (-32, 63).
    const float a1 = cv::fastAtan2(14.0f, 33.0f);
    const float a2 = cv::fastAtan2(63.0f, -32.0f);
    // The end's distance over the start's: sqrt(4993) / sqrt(1285), about 1.97. Each root is taken
    // in float and only the quotient in double, an order that decides the last bits.
    const double scale = double(std::sqrt(32.0f * 32.0f + 63.0f * 63.0f)) /
                         double(std::sqrt(33.0f * 33.0f + 14.0f * 14.0f));
    // Start minus end, because getRotationMatrix2D turns +x toward -y for a positive angle while
    // fastAtan2 counts from +x toward +y. The subtraction is made in float and widened afterwards.
    const cv::Mat expected = cv::getRotationMatrix2D(cv::Point2f(7, -3), double(a1 - a2), scale);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(matrix[i], expected.at<double>(i / 3, i % 3)) << i;
}

TEST(GetRotationTransMat, ItsMatrixCarriesStartOntoEnd) {
    double matrix[6];
    ASSERT_EQ(GetRotationTransMat({0, 0}, {10, 0}, {0, 10}, matrix), 1);
    const Point start{10, 0};
    Point image{};
    ASSERT_EQ(RotateAndScalePoints(matrix, 1, &start, &image), 1);
    // Truncation makes this strict: a y a hair below 10 would come out as 9. The x, about 6e-16
    // from the inexact cosine, drops to 0.
    EXPECT_EQ(image, (Point{0, 10}));
}

struct LandingCase {
    const char* name;
    Point center, start, end;
    double landsAtX;  // where the matrix carries the start, exactly
};

// In the second case the scale is 10 / 1 and c' is 100000000, so the start lands at 10 * 2 +
// 100000000 = 100000020, which is 9 beyond the end at 100000011.
TEST(GetRotationTransMat, TurnsAboutTheCentreRoundedToSinglePrecision) {
    // Scale 10 along +x: the start lands at 10 * (start - c') + c' for the
    // rounded centre c', that is off the end by 9 * (c - c').
    const LandingCase cases[] = {
        {"centre below 2^24 is exact", {16777215, 5}, {16777216, 5}, {16777225, 5}, 16777225.0},
        // 100000001 rounds to 100000000 in float.
        {"centre beyond 2^24 is rounded", {100000001, 5}, {100000002, 5}, {100000011, 5},
         100000020.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double m[6];
        ASSERT_EQ(GetRotationTransMat(c.center, c.start, c.end, m), 1);
        const double x = double(c.start.x), y = double(c.start.y);
        // Exact comparison is possible because the terms are whole numbers far below 2^53: 10 *
        // 100000002 - 900000000 = 100000020 without rounding in double.
        EXPECT_EQ(m[0] * x + m[1] * y + m[2], c.landsAtX);
        EXPECT_EQ(m[3] * x + m[4] * y + m[5], 5.0);
    }
}

struct MatrixRefusal {
    const char* name;
    Point center, start, end;
    bool nullMatrix;
};

// The scale is a quotient by the start's distance from the centre, so a start on the centre has
// none, wherever the end lies.
TEST(GetRotationTransMat, RefusesWithoutAScaleAndLeavesTheMatrixUntouched) {
    const MatrixRefusal cases[] = {
        {"start on the centre", {4, 4}, {4, 4}, {9, 1}, false},
        {"start and end on the centre", {4, 4}, {4, 4}, {4, 4}, false},
        {"null matrix", {0, 0}, {10, 0}, {0, 10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double matrix[6];
        FillPattern(matrix, 6);
        EXPECT_EQ(GetRotationTransMat(c.center, c.start, c.end, c.nullMatrix ? nullptr : matrix), 0);
        // In the null case the array was not handed over, so this check has force only for the two
        // rows that pass it.
        EXPECT_TRUE(HoldsPattern(matrix, 6));
    }
}

// The end may lie on the centre, unlike the start: the quotient is 0 / sqrt(20) = 0. With a = b =
// 0 the translation is the centre itself, (6, -2).
TEST(GetRotationTransMat, EndOnTheCentreCollapsesEverythingOntoIt) {
    // Scale 0 is a finite matrix: everything goes to the centre.
    double matrix[6];
    ASSERT_EQ(GetRotationTransMat({6, -2}, {10, 0}, {6, -2}, matrix), 1);
    const std::array<double, 6> expected{0, 0, 6, 0, 0, -2};
    // A zero entry may carry a minus sign, as -b does; EXPECT_EQ takes -0.0 and 0 as equal.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(matrix[i], expected[i]) << i;
}

// --- RotatePoints and RotateAndScalePoints -------------------------------

struct RotateCase {
    const char* name;
    Point center;
    // Degrees; a positive angle carries +x toward -y, so 90 takes (10, 0) to (0, -10).
    double angle;
    Point in, out;
};

// The images are rounded to single precision before they are truncated. That is why 30 degrees
// gives 5 from 10 * sin(30): a sine a hair below 0.5 in double rounds to 0.5 in float, where a cut
// made in double could give 4.
TEST(RotatePoints, TurnsAboutTheCentreAndTruncatesTowardZero) {
    const RotateCase cases[] = {
        {"90 about the origin", {0, 0}, 90, {10, 0}, {0, -10}},
        {"30: 8.66 truncates to 8", {0, 0}, 30, {10, 0}, {8, -5}},
        {"30: -8.66 truncates to -8", {0, 0}, 30, {-10, 0}, {-8, 5}},
        {"30 from the y axis", {0, 0}, 30, {0, 10}, {5, 8}},
        {"-90 about the origin", {0, 0}, -90, {10, 0}, {0, 10}},
        {"0 leaves points alone", {3, 3}, 0, {-7, 12}, {-7, 12}},
        {"90 about (100, 50)", {100, 50}, 90, {110, 50}, {100, 40}},
        {"the centre stays", {100, 50}, 33, {100, 50}, {100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Point out;
        FillPattern(&out);
        ASSERT_EQ(RotatePoints(c.center, c.angle, 1, &c.in, &out), 1);
        EXPECT_EQ(out, c.out);
    }
}

TEST(RotateAndScalePoints, HalfPixelShiftTruncatesTowardZero) {
    const double matrix[6] = {1, 0, 0.5, 0, 1, -0.5};
    const std::vector<Point> points{{3, 4}, {-3, -4}, {0, 0}};
    std::vector<Point> out = PatternBuffer<Point>(points.size());
    ASSERT_EQ(RotateAndScalePoints(matrix, int32_t(points.size()), points.data(), out.data()), 1);
    // 3.5 -> 3, 3.5 -> 3; -2.5 -> -2, -4.5 -> -4; 0.5 -> 0, -0.5 -> 0.
    EXPECT_EQ(out[0], (Point{3, 3}));
    EXPECT_EQ(out[1], (Point{-2, -4}));
    EXPECT_EQ(out[2], (Point{0, 0}));
}

struct RangeCase {
    const char* name;
    double value;  // the image's x, as a translation of the origin
    int32_t expected;
};

TEST(RotateAndScalePoints, ResultsOutsideInt32OrNotFiniteBecomeInt32Min) {
    // Floats lie 128 apart just below 2^31 and 256 apart just above it. So the largest one in
    // range is 2147483520, and the first one past the negative end is -2147483904. INT32_MIN is
    // thus both a valid result and the mark for an image out of range.
    const RangeCase cases[] = {
        {"largest float below 2^31", 2147483520.0, 2147483520},
        {"INT32_MAX rounds to 2^31 in float", 2147483647.0, INT32_MIN},
        {"2^31", 2147483648.0, INT32_MIN},
        {"-2^31 is in range", -2147483648.0, INT32_MIN},
        {"next float below -2^31", -2147483904.0, INT32_MIN},
        {"-2^31 + 128 truncates exactly", -2147483520.0, -2147483520},
        {"beyond float", 1e300, INT32_MIN},
        {"+inf", kInf, INT32_MIN},
        {"-inf", -kInf, INT32_MIN},
        {"NaN", kNaN, INT32_MIN},
        {"-0.75", -0.75, 0},
        {"0.99", 0.99, 0},
        {"-8.66", -8.66, -8},
        {"16777217 is not a float", 16777217.0, 16777216},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a zero linear part the image is (value, 7) whatever the point. The constant 7 shows
        // that an x out of range does not disturb the y beside it.
        const double matrix[6] = {0, 0, c.value, 0, 0, 7};
        const Point origin{0, 0};
        Point out;
        FillPattern(&out);
        ASSERT_EQ(RotateAndScalePoints(matrix, 1, &origin, &out), 1);
        EXPECT_EQ(out.x, c.expected);
        EXPECT_EQ(out.y, 7);
    }
}

// Overflow does not saturate by sign: 1e10 and -1e10 both become INT32_MIN, for each coordinate on
// its own. The point (-1, 0) therefore keeps its y of 0.
TEST(RotateAndScalePoints, HugeScaleOverflowsToInt32Min) {
    const double matrix[6] = {1e10, 0, 0, 0, -1e10, 0};
    const std::vector<Point> points{{1, 1}, {-1, 0}, {0, 0}};
    std::vector<Point> out(points.size());
    ASSERT_EQ(RotateAndScalePoints(matrix, 3, points.data(), out.data()), 1);
    EXPECT_EQ(out[0], (Point{INT32_MIN, INT32_MIN}));
    EXPECT_EQ(out[1], (Point{INT32_MIN, 0}));
    EXPECT_EQ(out[2], (Point{0, 0}));
}

// --- Against cv::transform itself --------------------------------------
//
// The answer is cv::transform's on work arrays set up as the library sets
// them up (count single-precision pairs in, as many out, the 2x3 double
// matrix as given), each coordinate truncated toward zero, INT32_MIN where
// that is not finite or leaves int32.

int32_t Truncated(float v) {
    if (!std::isfinite(v)) return INT32_MIN;
    // Compared in double, because float cannot hold INT32_MAX: it would round to 2^31 and let
    // 2147483648 through. The range test must precede the cast, since converting a value outside
    // int32 is undefined.
    const double t = std::trunc(double(v));
    return (t >= double(INT32_MIN) && t <= double(INT32_MAX)) ? int32_t(t) : INT32_MIN;
}

std::vector<Point> OpenCVImages(const cv::Matx23d& matrix, const std::vector<Point>& points) {
    const int n = int(points.size());
    cv::Mat source = cv::Mat::zeros(n, 1, CV_32FC2);
    cv::Mat image = cv::Mat::zeros(n, 1, CV_32FC2);
    for (int i = 0; i < n; ++i) {
        // Integers beyond 2^24 are rounded here, and that rounding is part of the expected answer:
        // 16777217 enters as 16777216.
        source.at<cv::Vec2f>(i) = cv::Vec2f(float(points[size_t(i)].x), float(points[size_t(i)].y));
    }
    // A 2x3 matrix on two-channel elements makes cv::transform add the third column as a shift.
    cv::transform(source, image, cv::Mat(matrix));
    std::vector<Point> images;
    for (int i = 0; i < n; ++i) {
        const cv::Vec2f v = image.at<cv::Vec2f>(i);
        images.push_back({Truncated(v[0]), Truncated(v[1])});
    }
    return images;
}

// Points at one of several scales, from a few pixels to the int32 ends.
std::vector<Point> RandomPoints(std::mt19937& rng, size_t n) {
    // The largest scale is INT32_MAX, so its negation, -2147483647, still fits.
    const int32_t scales[] = {100, 30000, 30000000, INT32_MAX};
    // The two ends are drawn apart, so the range can be lopsided, such as [-100, 2147483647].
    std::uniform_int_distribution<int32_t> coordinate(-scales[rng() % 4], scales[rng() % 4]);
    std::vector<Point> points(n);
    // The braces fix the order of the two draws, x before y; a plain function call would leave it
    // open.
    for (auto& p : points) p = {coordinate(rng), coordinate(rng)};
    return points;
}

// An off-diagonal entry on either side of cv::transform's cut at
// FLT_EPSILON, judged after rounding to single precision: zero, denormal,
// far below, just below, at, rounding onto, just above, and ordinary.
double OffDiagonalEntry(std::mt19937& rng) {
    const double eps = FLT_EPSILON;
    const double sign = (rng() % 2) ? 1.0 : -1.0;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Cases 0 to 5 fall on or below the cut once in float, and case 7 does so about a quarter of
    // the time, so some 6.25 / 9 = 69% of the entries are dropped.
    switch (rng() % 9) {
        case 0: return 0.0;
        case 1: return sign * 1e-42;                     // a float denormal
        case 2: return sign * 1e-9 * unit(rng);          // a turn of ~1e-7 degrees
        case 3: return sign * eps * unit(rng);           // anywhere below the cut
        case 4: return sign * eps;                       // on it
        case 5: return sign * eps * (1 + 0x1p-30);       // a double above it that rounds onto it
        case 6: return sign * double(std::nextafter(float(eps), 1.0f));  // the next float up
        case 7: return sign * 4 * eps * unit(rng);       // around it
        default: return sign * 2.0 * unit(rng);
    }
}

bool TakesTheDiagonalShortcut(const cv::Matx23d& m) {
    // Narrowing comes first: eps * (1 + 2^-30) narrows to eps and counts as dropped, the next
    // float up does not. Both entries must be small, as one large one keeps the general path. The
    // result only feeds the tests' counters and does not alter the expected points.
    return !(std::fabs(float(m(0, 1))) > FLT_EPSILON) && !(std::fabs(float(m(1, 0))) > FLT_EPSILON);
}

TEST(RotateAndScalePoints, IsCvTransformBitForBitOnRandomFiniteMatrices) {
    std::mt19937 rng(20261223);
    std::uniform_real_distribution<double> diagonal(-2.0, 2.0), shift(-1e6, 1e6);
    int shortcuts = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        // A quarter of the diagonal entries are exactly 1 and a third of the shifts 0, so
        // near-identity matrices, where a kept or dropped tiny entry decides a truncation, come up
        // often.
        const double d0 = (rng() % 4) ? diagonal(rng) : 1.0, d1 = (rng() % 4) ? diagonal(rng) : 1.0;
        const cv::Matx23d m(d0, OffDiagonalEntry(rng), (rng() % 3) ? shift(rng) : 0.0,
                            OffDiagonalEntry(rng), d1, (rng() % 3) ? shift(rng) : 0.0);
        shortcuts += TakesTheDiagonalShortcut(m);
        const std::vector<Point> points = RandomPoints(rng, 40);
        std::vector<Point> out(points.size());
        // Matx23d stores its six values row by row, the layout the function reads.
        ASSERT_EQ(RotateAndScalePoints(m.val, int32_t(points.size()), points.data(), out.data()), 1);
        ASSERT_EQ(out, OpenCVImages(m, points));
    }
    // Both entries are dropped in about 0.69 * 0.69 = 48% of the 3000 trials, near 1450, so these
    // bounds leave wide room on both sides.
    EXPECT_GT(shortcuts, 500);  // the shortcut is reached, and so is the general path
    EXPECT_LT(shortcuts, 2500);
}

TEST(RotateAndScalePoints, IsCvTransformOnLargeCoordinatesAndShifts) {
    // Large coordinates lose bits in float and products round differently
    // from double arithmetic: the answer is OpenCV's float result truncated.
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int32_t> coordinate(-30000000, 30000000);
    std::uniform_real_distribution<double> entry(-2.0, 2.0);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        double matrix[6];
        for (double& m : matrix) m = entry(rng);
        // Only the shifts are scaled, to at most 2e6 either way. Products reach 2 * 30000000 =
        // 6e7, where neighbouring floats are 4 apart, so rounding in float changes whole pixels.
        matrix[2] *= 1e6;
        matrix[5] *= 1e6;
        std::vector<Point> points(301);
        for (auto& p : points) p = {coordinate(rng), coordinate(rng)};
        std::vector<Point> out(points.size());
        ASSERT_EQ(RotateAndScalePoints(matrix, int32_t(points.size()), points.data(), out.data()), 1);
        ASSERT_EQ(out, OpenCVImages(cv::Matx23d(matrix), points));
    }
}

TEST(RotatePoints, IsCvTransformOfOpenCVsRotationBitForBit) {
    // Tiny turns, turns a hair off a quarter, and ordinary ones, about
    // centres near and far.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> exponent(-12.0, -2.0), any(-720.0, 720.0);
    int shortcuts = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        const double sign = (rng() % 2) ? 1.0 : -1.0;
        // Sizes are spread evenly over the powers of ten from 1e-12 to 1e-2 degrees. The sine
        // passes FLT_EPSILON near 6.8e-6 degrees, so both sides of the cut are met.
        const double tiny = sign * std::pow(10.0, exponent(rng));
        // The three candidates are built on each trial and one is picked. Near even multiples of
        // 90 the sine is tiny and the shortcut applies; near odd ones the cosine is tiny instead
        // and the off-diagonal entries are close to 1 in size.
        const double angle = std::array<double, 3>{tiny, 90.0 * double(rng() % 8) + tiny, any(rng)}[rng() % 3];
        const Point center = RandomPoints(rng, 1)[0];
        const cv::Matx23d m = cv::getRotationMatrix2D_(
            cv::Point2f(float(center.x), float(center.y)), angle, 1.0);
        shortcuts += TakesTheDiagonalShortcut(m);
        const std::vector<Point> points = RandomPoints(rng, 40);
        std::vector<Point> out(points.size());
        ASSERT_EQ(RotatePoints(center, angle, int32_t(points.size()), points.data(), out.data()), 1);
        ASSERT_EQ(out, OpenCVImages(m, points));
    }
    // About 68% of the tiny turns qualify, and half that share of those near a multiple of 90,
    // which makes roughly a third of the trials, near 1000.
    EXPECT_GT(shortcuts, 500);
}

TEST(RotatePoints, ATurnBelowSinglePrecisionLeavesPointsWhereTheyAre) {
    // sin(4e-7 degrees) = 7e-9 is dropped; kept, it would move y by 5e-5,
    // and -239.99995 truncates to -239.
    const std::vector<Point> points{{-7696, -240}, {123456, -98765}, {0, 0}, {-1, 1}};
    // The largest, 6e-6 degrees, has a sine of 1.05e-7, just under FLT_EPSILON at 1.19e-7. Kept,
    // it would pull the x of 123456 down by about 0.01, and truncation would give 123455.
    for (const double angle : {4e-7, -4e-7, 6e-6}) {
        SCOPED_TRACE(angle);
        std::vector<Point> out(points.size());
        ASSERT_EQ(RotatePoints({0, 0}, angle, int32_t(points.size()), points.data(), out.data()), 1);
        EXPECT_EQ(out, points);
    }
}

// Both transforms, as one signature, for the cases they share.
struct Transform {
    const char* name;
    // A plain function pointer, so the lambdas below must capture nothing; the centre, angle and
    // matrix are fixed inside them, and the shared tests vary just the count and the arrays.
    FvBool (*apply)(int32_t count, const Point* points, Point* outPoints);
};

const double kShear[6] = {1.25, -0.5, 3.0, 0.75, 2.0, -11.5};

const Transform kTransforms[] = {
    {"RotatePoints",
     [](int32_t count, const Point* points, Point* out) {
         return RotatePoints({17, -9}, 41.5, count, points, out);
     }},
    {"RotateAndScalePoints",
     [](int32_t count, const Point* points, Point* out) {
         return RotateAndScalePoints(kShear, count, points, out);
     }},
};

// Each image coordinate needs both source coordinates, so storing the new x before the old y has
// been used with the old x would spoil the point when the arrays are the same.
TEST(PointTransforms, InPlaceEqualsOutOfPlace) {
    const std::vector<Point> points{{0, 0}, {10, 0}, {-37, 52}, {1000, -999}, {17, -9}};
    for (const auto& t : kTransforms) {
        SCOPED_TRACE(t.name);
        std::vector<Point> separate(points.size());
        ASSERT_EQ(t.apply(5, points.data(), separate.data()), 1);
        std::vector<Point> inPlace = points;
        ASSERT_EQ(t.apply(5, inPlace.data(), inPlace.data()), 1);
        EXPECT_EQ(inPlace, separate);
        // Guards the test itself: a transform that left the points alone would pass the comparison
        // above without showing anything.
        EXPECT_NE(separate, points);
    }
}

TEST(PointTransforms, WriteExactlyCountPoints) {
    const std::vector<Point> points{{1, 2}, {3, 4}, {5, 6}};
    for (const auto& t : kTransforms) {
        SCOPED_TRACE(t.name);
        // Two slots more than the count, to catch a write past the third point.
        std::vector<Point> out = PatternBuffer<Point>(5);
        ASSERT_EQ(t.apply(3, points.data(), out.data()), 1);
        EXPECT_FALSE(HoldsPattern(out.data(), 3));
        EXPECT_TRUE(HoldsPattern(out.data() + 3, 2));
    }
}

struct CountCase {
    const char* name;
    int32_t count;
    bool nullPoints;
    bool nullOut;
    FvBool expected;
};

// Null arrays are refused only when there are points to read or write; a count of 0 succeeds with
// or without them. The negative counts come with valid arrays, so it is the count alone that
// refuses them.
TEST(PointTransforms, NegativeCountsAndNullArraysAreRefusedAndEmptyInputSucceeds) {
    const CountCase cases[] = {
        {"count -1", -1, false, false, 0},
        {"count INT32_MIN", INT32_MIN, false, false, 0},
        {"null points", 2, true, false, 0},
        {"null outPoints", 2, false, true, 0},
        {"count 0", 0, false, false, 1},
        {"count 0 with null arrays", 0, true, true, 1},
    };
    const std::vector<Point> points{{1, 2}, {3, 4}};
    for (const auto& t : kTransforms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << t.name << ": " << c.name);
            std::vector<Point> out = PatternBuffer<Point>(2);
            EXPECT_EQ(t.apply(c.count, c.nullPoints ? nullptr : points.data(),
                              c.nullOut ? nullptr : out.data()),
                      c.expected);
            // Holds for the successful rows too: their count is 0, so nothing may be written.
            EXPECT_TRUE(HoldsPattern(out.data(), 2));
        }
    }
}

TEST(RotateAndScalePoints, NullMatrixIsRefused) {
    const Point point{1, 2};
    // A null matrix is refused even with a count of 0, unlike null point arrays.
    for (int32_t count : {0, 1}) {
        SCOPED_TRACE(count);
        Point out;
        FillPattern(&out);
        EXPECT_EQ(RotateAndScalePoints(nullptr, count, &point, &out), 0);
        EXPECT_TRUE(HoldsPattern(&out));
    }
}

TEST(PointTransforms, RotatingThereAndBackLandsWithinOnePixel) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coordinate(-5000, 5000);
    std::uniform_real_distribution<double> angle(-360, 360);
    std::vector<Point> points(500);
    for (auto& p : points) p = {coordinate(rng), coordinate(rng)};
    for (int trial = 0; trial < 10; ++trial) {
        const double a = angle(rng);
        const Point center{coordinate(rng), coordinate(rng)};
        std::vector<Point> turned(points.size()), back(points.size());
        ASSERT_EQ(RotatePoints(center, a, int32_t(points.size()), points.data(), turned.data()), 1);
        // At scale 1 the opposite angle about the same centre is the inverse, so what remains is
        // rounding and truncation.
        ASSERT_EQ(RotatePoints(center, -a, int32_t(turned.size()), turned.data(), back.data()), 1);
        // The first truncation is off by less than 1 on each axis, which turning back can make up
        // to 1.42 on one axis; the second adds less than 1. The sum stays below 2.42, so the
        // whole-pixel difference is at most 2.
        for (size_t i = 0; i < points.size(); ++i) {
            // Each truncation moves a coordinate by less than 1 pixel.
            EXPECT_LE(std::abs(back[i].x - points[i].x), 2) << i;
            EXPECT_LE(std::abs(back[i].y - points[i].y), 2) << i;
        }
    }
}

// --- AngleBetweenTwoLine -------------------------------------------------

struct AngleCase {
    const char* name;
    Point vertex, end1, end2;
    double expected;
};

// The angle is the direction of end1 minus that of end2, plus 360 when negative: +x from +y is 0 -
// 90 = -90, hence 270. A zero-length ray has direction 0, as fastAtan2 gives for (0, 0). Were the
// far-apart difference to wrap to -1, the first ray would point along -x and the answer would be
// 90.
TEST(AngleBetweenTwoLine, IsTheTurnFromTheSecondRayToTheFirstInAFullCircle) {
    const AngleCase cases[] = {
        {"+y from +x", {0, 0}, {0, 1}, {1, 0}, 90.0},
        {"+x from +y wraps", {0, 0}, {1, 0}, {0, 1}, 270.0},
        {"-x from +x", {0, 0}, {-1, 0}, {1, 0}, 180.0},
        {"-y from +x", {0, 0}, {0, -1}, {1, 0}, 270.0},
        {"equal ends", {0, 0}, {3, 7}, {3, 7}, 0.0},
        {"zero-length first ray", {5, 5}, {5, 5}, {6, 5}, 0.0},
        {"translated vertex", {10, 10}, {10, 20}, {20, 10}, 90.0},
        {"zero-length second ray", {5, 5}, {5, 9}, {5, 5}, 90.0},
        // 64-bit differences: INT32_MAX - INT32_MIN points along +x, it does
        // not wrap to -1.
        {"far-apart coordinates", {INT32_MIN, 0}, {INT32_MAX, 0}, {INT32_MIN, 1}, 270.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Outside the result's range [0, 360), so an angle left unwritten cannot match.
        double angle = -1;
        ASSERT_EQ(AngleBetweenTwoLine(c.vertex, c.end1, c.end2, &angle), 1);
        EXPECT_EQ(angle, c.expected);
    }
}

TEST(AngleBetweenTwoLine, SwappingTheRaysGivesTheComplementInAFullCircle) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> coordinate(-1000, 1000);
    for (int i = 0; i < 1000; ++i) {
        const Point v{coordinate(rng), coordinate(rng)};
        const Point a{coordinate(rng), coordinate(rng)};
        const Point b{coordinate(rng), coordinate(rng)};
        double ab = -1, ba = -1;
        ASSERT_EQ(AngleBetweenTwoLine(v, a, b, &ab), 1);
        ASSERT_EQ(AngleBetweenTwoLine(v, b, a, &ba), 1);
        ASSERT_GE(ab, 0.0);
        ASSERT_LT(ab, 360.0);
        // Rays in the same direction give 0 both ways, and the sum is then 0, not 360.
        if (ab != 0.0) {
            EXPECT_NEAR(ab + ba, 360.0, 1e-9);
        }
        // Exactly: both are the same float difference, negated, plus 360.
        const float da = cv::fastAtan2(float(a.y - v.y), float(a.x - v.x));
        const float db = cv::fastAtan2(float(b.y - v.y), float(b.x - v.x));
        // Subtracted in float, then widened; subtracting in double could differ in the last bits
        // and fail the exact comparison.
        const double d = double(da - db);
        EXPECT_EQ(ab, d < 0 ? d + 360.0 : d);
    }
}

TEST(AngleBetweenTwoLine, NullAngleIsRefused) {
    EXPECT_EQ(AngleBetweenTwoLine({0, 0}, {0, 1}, {1, 0}, nullptr), 0);
}

}  // namespace
