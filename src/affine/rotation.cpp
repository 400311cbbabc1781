// Rotation matrices and point transforms.
#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "affine/angle.hpp"
#include "boundary/call_frame.hpp"
#include "boundary/mat_allocator.hpp"
#include "boundary/point_primitives.hpp"

using namespace falvoret;

namespace {

// Truncates toward zero. Inside [-2^31, 2^31) the conversion is defined;
// anything else (NaN fails both comparisons) becomes INT32_MIN, never an
// undefined float-to-int conversion.
int32_t TruncateToInt32(float value) noexcept {
    if (value >= -2147483648.0f && value < 2147483648.0f) return static_cast<int32_t>(value);
    return INT32_MIN;
}

cv::Point2f CenterOf(Point center) noexcept {
    return {static_cast<float>(center.x), static_cast<float>(center.y)};
}

// cv::transform applies a matrix whose two off-diagonal entries are both
// within FLT_EPSILON as a diagonal one and drops them. For finite entries its
// answer stands, shortcut included: it is what callers have always received.
// NaN passes that test too (no comparison with it holds), and dropping it would
// turn a product that is not a number into a finite coordinate; a row that
// holds a NaN therefore gives INT32_MIN, as any NaN result does.
bool RowHoldsNaN(const cv::Matx23d& matrix, int row) noexcept {
    const double* entry = &matrix.val[3 * row];
    return std::isnan(entry[0]) || std::isnan(entry[1]) || std::isnan(entry[2]);
}

// Maps the points through `matrix` with OpenCV in single precision and
// truncates the images back to int32. Every point is read into the work
// array before any is written, so `outPoints` may be `points`.
//
// cv::transform is kept rather than a hand loop: its float path rounds
// differently from a plain m00*x + m01*y + m02 (in float or double) for
// about a quarter of all results, and callers get OpenCV's answers.
bool TransformPoints(const cv::Matx23d& matrix, int32_t count, const Point* points,
                     Point* outPoints) {
    if (count == 0) return true;  // an empty contour: nothing to read or write
    // Both work arrays from the allocator that cannot leak; cv::transform
    // writes into `image` as it is, since size and type already match.
    cv::Mat source = NewMat(count, 1, CV_32FC2);
    auto* in = source.ptr<cv::Vec2f>();
    for (int32_t i = 0; i < count; ++i) {
        in[i] = cv::Vec2f(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
    cv::Mat image = NewMat(count, 1, CV_32FC2);
    cv::transform(source, image, cv::Mat(matrix, false));
    CV_Assert(image.type() == CV_32FC2 && image.isContinuous() && image.total() == size_t(count));
    const bool noX = RowHoldsNaN(matrix, 0), noY = RowHoldsNaN(matrix, 1);
    const auto* out = image.ptr<cv::Vec2f>();
    for (int32_t i = 0; i < count; ++i) {
        outPoints[i] = Point{noX ? INT32_MIN : TruncateToInt32(out[i][0]),
                             noY ? INT32_MIN : TruncateToInt32(out[i][1])};
    }
    return true;
}

bool SameLocation(Point a, Point b) noexcept { return a.x == b.x && a.y == b.y; }

}  // namespace

FvBool GetRotationTransMat(Point center, Point startPoint, Point endPoint, double* matrix) {
    return CallFrame([&] {
        if (!AllNonNull(matrix)) return false;
        // A start point on the centre has no distance to scale from: the
        // matrix would be infinities or NaN.
        if (SameLocation(startPoint, center)) return false;
        const float startDirection = RayDirection(center, startPoint);
        const float endDirection = RayDirection(center, endPoint);
        const double angle = static_cast<double>(startDirection - endDirection);
        const double scale =
            DistanceBetweenTwoPoint(endPoint, center) / DistanceBetweenTwoPoint(startPoint, center);
        const cv::Matx23d rotation = cv::getRotationMatrix2D_(CenterOf(center), angle, scale);
        for (int i = 0; i < 6; ++i) matrix[i] = rotation.val[i];  // row order, as stored
        return true;
    });
}

FvBool RotatePoints(Point center, double angle, int32_t count, const Point* points,
                    Point* outPoints) {
    return CallFrame([&] {
        if (count < 0 || !PointsReadable(points, count) || !PointsReadable(outPoints, count)) {
            return false;
        }
        const cv::Matx23d rotation = cv::getRotationMatrix2D_(CenterOf(center), angle, 1.0);
        return TransformPoints(rotation, count, points, outPoints);
    });
}

FvBool RotateAndScalePoints(const double* matrix, int32_t count, const Point* points,
                            Point* outPoints) {
    return CallFrame([&] {
        if (count < 0 || !AllNonNull(matrix) || !PointsReadable(points, count) ||
            !PointsReadable(outPoints, count)) {
            return false;
        }
        const cv::Matx23d affine(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
        return TransformPoints(affine, count, points, outPoints);
    });
}
