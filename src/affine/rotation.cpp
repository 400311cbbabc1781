// Rotation matrices and point transforms.
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "affine/angle.hpp"
#include "affine/transform_arithmetic.hpp"
#include "boundary/call_frame.hpp"
#include "boundary/point_primitives.hpp"

#if FALVORET_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "boundary/mat_allocator.hpp"
#endif

using namespace falvoret;

namespace {

// Truncates toward zero. Inside [-2^31, 2^31) the conversion is defined;
// anything else (NaN fails both comparisons) becomes INT32_MIN, never an
// undefined float-to-int conversion.
int32_t TruncateToInt32(float value) noexcept {
    if (value >= -2147483648.0f && value < 2147483648.0f) return static_cast<int32_t>(value);
    return INT32_MIN;
}

// The rotation matrix about `center` rounded to single precision.
Matrix23 RotationAbout(Point center, double angle, double scale) {
    const float x = static_cast<float>(center.x), y = static_cast<float>(center.y);
#if FALVORET_WITH_OPENCV
    const cv::Matx23d rotation = cv::getRotationMatrix2D_(cv::Point2f(x, y), angle, scale);
    Matrix23 matrix;
    for (int i = 0; i < 6; ++i) matrix.val[i] = rotation.val[i];  // row order, as stored
    return matrix;
#else
    return RotationMatrix2D(x, y, angle, scale);
#endif
}

// cv::transform applies a matrix whose two off-diagonal entries are both
// within FLT_EPSILON as a diagonal one and drops them. For finite entries its
// answer stands, shortcut included: it is what callers have always received.
// NaN passes that test too (no comparison with it holds), and dropping it would
// turn a product that is not a number into a finite coordinate; a row that
// holds a NaN therefore gives INT32_MIN, as any NaN result does.
bool RowHoldsNaN(const Matrix23& matrix, int row) noexcept {
    const double* entry = &matrix.val[3 * row];
    return std::isnan(entry[0]) || std::isnan(entry[1]) || std::isnan(entry[2]);
}

// Maps the points through `matrix` in single precision as cv::transform
// does and truncates the images back to int32. Every point is read into the
// work array before any is written, so `outPoints` may be `points`.
//
// cv::transform (or its reproduction) is kept rather than a loop in double:
// a plain m00*x + m01*y + m02 in double rounds differently for about a
// quarter of all results, and callers get OpenCV's answers.
bool TransformPoints(const Matrix23& matrix, int32_t count, const Point* points, Point* outPoints) {
    if (count == 0) return true;  // an empty contour: nothing to read or write
#if FALVORET_WITH_OPENCV
    // Both work arrays from the allocator that cannot leak; cv::transform
    // writes into `image` as it is, since size and type already match.
    cv::Mat source = NewMat(count, 1, CV_32FC2);
    cv::Mat image = NewMat(count, 1, CV_32FC2);
    float* const in = source.ptr<float>();
#else
    // Both halves in one block: a failed allocation throws before anything
    // is written. In 32-bit memory (WebAssembly) the size itself could wrap.
    if (size_t(count) > SIZE_MAX / (4 * sizeof(float))) throw std::bad_alloc();
    const std::unique_ptr<float[]> work(new float[4 * size_t(count)]);
    float* const in = work.get();
#endif
    for (int32_t i = 0; i < count; ++i) {
        in[2 * i] = static_cast<float>(points[i].x);
        in[2 * i + 1] = static_cast<float>(points[i].y);
    }
#if FALVORET_WITH_OPENCV
    cv::transform(source, image, cv::Mat(2, 3, CV_64F, const_cast<double*>(matrix.val)));
    CV_Assert(image.type() == CV_32FC2 && image.isContinuous() && image.total() == size_t(count));
    const float* const out = image.ptr<float>();
#else
    float* const out = in + 2 * size_t(count);
    TransformPairs(matrix, in, out, size_t(count), TransformFuses());
#endif
    const bool noX = RowHoldsNaN(matrix, 0), noY = RowHoldsNaN(matrix, 1);
    for (int32_t i = 0; i < count; ++i) {
        outPoints[i] = Point{noX ? INT32_MIN : TruncateToInt32(out[2 * i]),
                             noY ? INT32_MIN : TruncateToInt32(out[2 * i + 1])};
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
        const Matrix23 rotation = RotationAbout(center, angle, scale);
        for (int i = 0; i < 6; ++i) matrix[i] = rotation.val[i];
        return true;
    });
}

FvBool RotatePoints(Point center, double angle, int32_t count, const Point* points,
                    Point* outPoints) {
    return CallFrame([&] {
        if (count < 0 || !PointsReadable(points, count) || !PointsReadable(outPoints, count)) {
            return false;
        }
        return TransformPoints(RotationAbout(center, angle, 1.0), count, points, outPoints);
    });
}

FvBool RotateAndScalePoints(const double* matrix, int32_t count, const Point* points,
                            Point* outPoints) {
    return CallFrame([&] {
        if (count < 0 || !AllNonNull(matrix) || !PointsReadable(points, count) ||
            !PointsReadable(outPoints, count)) {
            return false;
        }
        const Matrix23 affine{{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]}};
        return TransformPoints(affine, count, points, outPoints);
    });
}
