// An OpenCV host written the way OpenCV's own samples are: `using namespace
// cv;` and Point meaning cv::Point. It turns off falvoret's global Point,
// names falvoret's record FvPoint, and hands falvoret.hpp cv::Point
// sequences, whose answers go straight back into OpenCV calls.
#define FALVORET_GLOBAL_POINT 0
#include <opencv2/imgproc.hpp>
using namespace cv;
#include "falvoret.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <vector>

int32_t AreaThroughTheCHeader(const std::vector<Point>& points);  // opencv_using_first.cpp

namespace {

const std::vector<Point> kTrace{{10, 10}, {60, 12}, {55, 58}, {12, 50}};

std::vector<FvPoint> Plain(const std::vector<Point>& points) {
    std::vector<FvPoint> plain;
    for (const Point& p : points) plain.push_back({p.x, p.y});
    return plain;
}

void ExpectSamePoints(const std::vector<Point>& cvPoints, const std::vector<FvPoint>& plain) {
    ASSERT_EQ(cvPoints.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(cvPoints[i].x, plain[i].x) << i;
        EXPECT_EQ(cvPoints[i].y, plain[i].y) << i;
    }
}

TEST(OpenCvHost, RebuildsTakeAndReturnCvPoints) {
    using Answer = std::optional<std::vector<cv::Point>>;
    const struct {
        const char* name;
        Answer (*withCv)(const std::vector<cv::Point>&) noexcept;
        std::optional<std::vector<FvPoint>> (*plain)(falvoret::PointsView) noexcept;
    } rebuilds[] = {
        {"point by point", falvoret::GetContourPointByPoint, falvoret::GetContourPointByPoint},
        {"line aa", falvoret::GetContourWithLineAA, falvoret::GetContourWithLineAA},
        {"eliminate self cross", falvoret::GetContourPointByPointEliminateSelfCross,
         falvoret::GetContourPointByPointEliminateSelfCross},
    };
    for (const auto& rebuild : rebuilds) {
        SCOPED_TRACE(rebuild.name);
        const Answer outline = rebuild.withCv(kTrace);
        const auto plain = rebuild.plain(Plain(kTrace));
        ASSERT_TRUE(outline && plain);
        ASSERT_FALSE(outline->empty());
        ExpectSamePoints(*outline, *plain);
    }
}

TEST(OpenCvHost, AnswersGoBackIntoOpenCv) {
    const auto outline = falvoret::GetContourPointByPoint(kTrace);
    ASSERT_TRUE(outline);
    // The library's area is the filled 8-connected drawing's pixel count:
    // drawContours of the outline fills exactly the pixels it counts.
    const Rect box = boundingRect(*outline);
    Mat canvas = Mat::zeros(box.y + box.height + 1, box.x + box.width + 1, CV_8U);
    drawContours(canvas, std::vector<std::vector<Point>>{*outline}, 0, Scalar(255), FILLED, LINE_8);
    const auto area = falvoret::ContourArea(*outline);
    ASSERT_TRUE(area);
    EXPECT_EQ(countNonZero(canvas), *area);
    EXPECT_EQ(AreaThroughTheCHeader(*outline), *area);
}

TEST(OpenCvHost, PointsAndTransformsTakeCvPoints) {
    const auto turned = falvoret::RotatePoints(Point(35, 35), 90.0, kTrace);
    const auto braced = falvoret::RotatePoints({35, 35}, 90.0, kTrace);
    const auto plain = falvoret::RotatePoints(FvPoint{35, 35}, 90.0, Plain(kTrace));
    ASSERT_TRUE(turned && braced && plain);
    static_assert(std::is_same<decltype(turned), const std::optional<std::vector<cv::Point>>>::value,
                  "a cv::Point sequence comes back as one");
    ExpectSamePoints(*turned, *plain);
    ExpectSamePoints(*braced, *plain);

    const auto matrix = falvoret::GetRotationTransMat(Point(3, -4), Point(10, 1), Point(-7, 12));
    ASSERT_EQ(matrix, falvoret::GetRotationTransMat({3, -4}, {10, 1}, {-7, 12}));
    ASSERT_TRUE(matrix);
    const auto mapped = falvoret::RotateAndScalePoints(*matrix, kTrace);
    const auto mappedPlain = falvoret::RotateAndScalePoints(*matrix, Plain(kTrace));
    ASSERT_TRUE(mapped && mappedPlain);
    ExpectSamePoints(*mapped, *mappedPlain);

    EXPECT_EQ(falvoret::AngleBetweenTwoLine(Point(5, 5), Point(15, 5), Point(5, 15)),
              falvoret::AngleBetweenTwoLine({5, 5}, {15, 5}, {5, 15}));

    const auto crossings = falvoret::LineContourIntersection(kTrace, Point(0, 30), Point(70, 30), 40);
    const auto plainCrossings =
        falvoret::LineContourIntersection(Plain(kTrace), {0, 30}, {70, 30}, 40);
    ASSERT_TRUE(crossings && plainCrossings);
    EXPECT_EQ(crossings->start, plainCrossings->start);
    EXPECT_EQ(crossings->end, plainCrossings->end);
}

// A rebuild that completes with no region answers an empty vector, as the
// Python package answers an empty array; only a refusal is an empty optional.
TEST(OpenCvHost, NoOutlineIsAnEmptyVectorAndARefusalNone) {
    const std::vector<Point> speck{{5, 5}};  // one pixel: the median removes it
    const auto none = falvoret::GetContourPointByPoint(speck);
    const auto nonePlain = falvoret::GetContourPointByPoint(Plain(speck));
    ASSERT_TRUE(none && nonePlain);
    EXPECT_TRUE(none->empty() && nonePlain->empty());
    const std::vector<Point> spread{{INT32_MIN, 0}, {INT32_MAX, 0}};
    EXPECT_FALSE(falvoret::GetContourPointByPoint(spread));
}

}  // namespace
