// Fuzzes the affine exports: GetRotationTransMat, RotatePoints,
// RotateAndScalePoints and AngleBetweenTwoLine. The library without OpenCV
// must write the same bytes as the library for every call.
//
// Each transformed point is checked against an independent computation in
// double precision from the single-precision matrix and inputs that the
// library works with; the comparison allows for single-precision rounding
// and takes INT32_MIN as the answer wherever the exact value is not finite
// or leaves int32.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "falvoret.h"
#include "fuzz_support.hpp"
#include "support/pattern.hpp"
#include "support/portable_library.hpp"

using namespace falvoret_fuzz;
using falvoret_test::FillPattern;
using falvoret_test::HoldsPattern;
using falvoret_test::AppendBytes;
using falvoret_test::CallRecord;
using falvoret_test::Exports;
using falvoret_test::SameInBoth;

namespace {

constexpr double kPi = 3.1415926535897932384626433832795;

// Direction in degrees [0, 360) of a difference, exactly; what
// fastAtan2 approximates.
double ExactDirection(int64_t dx, int64_t dy) {
    if (dx == 0 && dy == 0) return 0.0;
    double a = std::atan2(double(float(dy)), double(float(dx))) * 180.0 / kPi;
    if (a < 0) a += 360.0;
    return a;
}

// Distance between two angles on the circle, in degrees.
double CircularGap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// fastAtan2 is good to a few hundredths of a degree; two of them, and then
// some room.
constexpr double kAngleSlack = 0.2;

// What an int32 coordinate of the output may be, for an exact value `exact`
// whose single-precision evaluation may be off by `slack`.
bool AcceptableCoordinate(int32_t got, double exact, double slack) {
    if (std::isnan(exact)) return got == INT32_MIN;
    const double lo = exact - slack, hi = exact + slack;
    const bool surelyInside = lo > -2147483648.0 && hi < 2147483648.0;
    const bool surelyOutside = hi < -2147483648.0 || lo >= 2147483648.0;
    if (surelyOutside) return got == INT32_MIN;
    const bool near = got >= std::trunc(lo) - 1 && got <= std::trunc(hi) + 1;
    if (surelyInside) return near;
    return near || got == INT32_MIN;
}

// Checks one point mapped through the single-precision matrix m. As with
// cv::transform, when both off-diagonal entries are within FLT_EPSILON (or
// NaN) the matrix is applied as a diagonal one; a row that holds a NaN gives
// INT32_MIN for its coordinate all the same.
void CheckMapped(const float m[6], Point p, Point got) {
    const auto dropped = [](float v) { return !(std::fabs(v) > FLT_EPSILON); };
    const bool diagonal = dropped(m[1]) && dropped(m[3]);
    const double x = double(float(p.x)), y = double(float(p.y));
    const double ax = double(m[0]) * x, bx = diagonal ? 0.0 : double(m[1]) * y, cx = double(m[2]);
    const double ay = diagonal ? 0.0 : double(m[3]) * x, by = double(m[4]) * y, cy = double(m[5]);
    const bool nanX = std::isnan(m[0]) || std::isnan(m[1]) || std::isnan(m[2]);
    const bool nanY = std::isnan(m[3]) || std::isnan(m[4]) || std::isnan(m[5]);
    const double exactX = nanX ? NAN : ax + bx + cx;
    const double exactY = nanY ? NAN : ay + by + cy;
    // Three single-precision roundings of terms up to this size, plus the
    // rounding of the result.
    const double slackX = (std::fabs(ax) + std::fabs(bx) + std::fabs(cx)) * 0x1p-21 + 1.0;
    const double slackY = (std::fabs(ay) + std::fabs(by) + std::fabs(cy)) * 0x1p-21 + 1.0;
    if (!AcceptableCoordinate(got.x, exactX, slackX) || !AcceptableCoordinate(got.y, exactY, slackY)) {
        std::fprintf(stderr, "(%d, %d) -> (%d, %d); exact (%.17g, %.17g) within (%g, %g)\n", p.x, p.y,
                     got.x, got.y, exactX, exactY, slackX, slackY);
        std::fprintf(stderr, "single-precision matrix %a %a %a / %a %a %a\n", double(m[0]),
                     double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]));
        Fail("a transformed point is not the image of its input", __FILE__, __LINE__);
    }
}

void CheckMatrix(ByteReader& in) {
    const Point center = in.AnyPoint();
    Point start = in.AnyPoint();
    const Point end = (in.Byte() & 7) == 0 ? start : in.AnyPoint();
    if ((in.Byte() & 15) == 0) start = center;
    const bool nullMatrix = (in.Byte() & 31) == 0;

    // The library without OpenCV writes the same bytes.
    FUZZ_CHECK(SameInBoth([&](const Exports& e) {
        double m[6];
        FillPattern(m, 6);
        CallRecord r{e.getRotationTransMat(center, start, end, nullMatrix ? nullptr : m), {}};
        AppendBytes(r.bytes, m, 6);
        return r;
    }));

    double matrix[6];
    FillPattern(matrix, 6);
    const FvBool ok = GetRotationTransMat(center, start, end, nullMatrix ? nullptr : matrix);
    FUZZ_CHECK(ok == 0 || ok == 1);
    const bool noScale = start.x == center.x && start.y == center.y;
    if (nullMatrix || noScale) {
        FUZZ_CHECK(ok == 0);
        FUZZ_CHECK(HoldsPattern(matrix, 6));
        return;
    }
    FUZZ_CHECK(ok == 1);
    for (double v : matrix) FUZZ_CHECK(std::isfinite(v));
    // A rotation with scale: m00 = m11 = s cos, m01 = -m10 = s sin.
    FUZZ_CHECK(matrix[0] == matrix[4] && matrix[1] == -matrix[3]);
    const double cx = double(float(center.x)), cy = double(float(center.y));
    const double a = matrix[0], b = matrix[1];
    const double t02 = (1 - a) * cx - b * cy, t12 = b * cx + (1 - a) * cy;
    const double tol = (std::fabs(cx) + std::fabs(cy)) * (std::fabs(a) + std::fabs(b) + 1) * 1e-15;
    FUZZ_CHECK(std::fabs(matrix[2] - t02) <= tol && std::fabs(matrix[5] - t12) <= tol);

    // Scale: the ratio of the single-precision distances from the centre.
    const int64_t sx = Difference(start.x, center.x), sy = Difference(start.y, center.y);
    const int64_t ex = Difference(end.x, center.x), ey = Difference(end.y, center.y);
    const double ds = std::hypot(double(float(sx)), double(float(sy)));
    const double de = std::hypot(double(float(ex)), double(float(ey)));
    const double scale = std::hypot(a, b);
    FUZZ_CHECK(std::fabs(scale - de / ds) <= 1e-6 * (de / ds) + 1e-300);
    // Angle: the turn from the start's direction to the end's.
    if (de > 0) {
        const double turn = std::atan2(b, a) * 180.0 / kPi;
        const double expected = ExactDirection(sx, sy) - ExactDirection(ex, ey);
        FUZZ_CHECK(CircularGap(turn, expected) <= kAngleSlack);
    }
}

// Builds the input for a point transform: points, count, in-place choice.
struct PointSet {
    std::vector<Point> points;
    int32_t count;
    bool nullPoints;
    bool nullOut;
    bool inPlace;
};

PointSet ReadPointSet(ByteReader& in) {
    PointSet set;
    const size_t n = in.Byte() % 48;
    for (size_t i = 0; i < n && in.Remaining() > 0; ++i) set.points.push_back(in.AnyPoint());
    set.count = ChooseCount(in, int32_t(set.points.size()));
    const uint8_t flags = in.Byte();
    set.nullPoints = (flags & 31) == 1;
    set.nullOut = (flags & 31) == 2;
    set.inPlace = (flags & 0x80) != 0;
    return set;
}

// Runs a point transform on `set` and checks what it wrote against `m`,
// the single-precision matrix it must have applied (null: none applies).
template <class Call>
void CheckTransform(const PointSet& set, const float* m, Call call) {
    std::vector<Point> out(set.points.size() + 1);
    FillPattern(out.data(), out.size());
    if (set.inPlace && !set.points.empty()) {
        std::memcpy(out.data(), set.points.data(), set.points.size() * sizeof(Point));
    }
    const std::vector<Point> before = out;
    const Point* input = set.nullPoints ? nullptr : (set.inPlace ? out.data() : set.points.data());
    const FvBool ok = call(set.count, input, set.nullOut ? nullptr : out.data());
    FUZZ_CHECK(ok == 0 || ok == 1);
    // Refused: a negative count, or a null array with points to map. An
    // empty set succeeds with nothing read or written, null arrays or not.
    const bool refused = set.count < 0 || (set.count > 0 && (set.nullPoints || set.nullOut));
    if (refused) FUZZ_CHECK(ok == 0);
    if (ok == 0 || set.count <= 0) {
        // Refused, or nothing to transform: nothing written.
        FUZZ_CHECK(std::memcmp(out.data(), before.data(), out.size() * sizeof(Point)) == 0);
        return;
    }
    const size_t n = size_t(set.count);
    for (size_t i = 0; i < n; ++i) {
        if (m != nullptr) CheckMapped(m, set.points[i], out[i]);
    }
    FUZZ_CHECK(std::memcmp(out.data() + n, before.data() + n, (out.size() - n) * sizeof(Point)) == 0);
    // In place and out of place agree.
    std::vector<Point> other(set.points.size() + 1);
    if (set.inPlace) {
        FUZZ_CHECK(call(set.count, set.points.data(), other.data()) == 1);
    } else {
        if (!set.points.empty()) {
            std::memcpy(other.data(), set.points.data(), set.points.size() * sizeof(Point));
        }
        FUZZ_CHECK(call(set.count, other.data(), other.data()) == 1);
    }
    FUZZ_CHECK(std::memcmp(other.data(), out.data(), n * sizeof(Point)) == 0);
}

// What a point transform wrote for `set` (into the same buffers as
// CheckTransform uses), for comparing the two variants.
template <class Call>
CallRecord TransformRecord(const PointSet& set, Call call) {
    std::vector<Point> out(set.points.size() + 1);
    FillPattern(out.data(), out.size());
    if (set.inPlace && !set.points.empty()) {
        std::memcpy(out.data(), set.points.data(), set.points.size() * sizeof(Point));
    }
    const Point* input = set.nullPoints ? nullptr : (set.inPlace ? out.data() : set.points.data());
    CallRecord r{call(set.count, input, set.nullOut ? nullptr : out.data()), {}};
    AppendBytes(r.bytes, out.data(), out.size());
    return r;
}

void CheckRotate(ByteReader& in) {
    const Point center = in.AnyPoint();
    const double angle = in.Double();
    const PointSet set = ReadPointSet(in);
    // The rotation matrix as OpenCV builds it (the same expression, so the
    // same cosine and sine even for huge angles), then rounded to single
    // precision for the transform.
    const double r = angle * (kPi / 180.0);
    const double alpha = std::cos(r), beta = std::sin(r);
    const double cx = double(float(center.x)), cy = double(float(center.y));
    const float m[6] = {ToFloat(alpha), ToFloat(beta), ToFloat((1 - alpha) * cx - beta * cy),
                        ToFloat(-beta), ToFloat(alpha), ToFloat(beta * cx + (1 - alpha) * cy)};
    CheckTransform(set, m, [&](int32_t count, const Point* p, Point* out) {
        const FvBool ok = RotatePoints(center, angle, count, p, out);
        const bool refused = count < 0 || (count > 0 && (p == nullptr || out == nullptr));
        if (!refused) FUZZ_CHECK(ok == 1);
        return ok;
    });
    FUZZ_CHECK(SameInBoth([&](const Exports& e) {
        return TransformRecord(set, [&](int32_t count, const Point* p, Point* out) {
            return e.rotatePoints(center, angle, count, p, out);
        });
    }));
}

void CheckRotateAndScale(ByteReader& in) {
    double matrix[6];
    const uint8_t how = in.Byte();
    for (double& v : matrix) v = in.Double();
    if (how < 64) {
        // A true rotation and scale, as GetRotationTransMat makes them.
        const double s = matrix[1];
        matrix[0] = matrix[4] = s * std::cos(matrix[0]);
        matrix[1] = s * std::sin(matrix[3]);
        matrix[3] = -matrix[1];
    } else if (how < 96) {
        // Off-diagonal entries on either side of cv::transform's cut at
        // FLT_EPSILON (NaN where the input is infinite).
        matrix[1] = 2 * FLT_EPSILON * std::sin(matrix[1]);
        matrix[3] = 2 * FLT_EPSILON * std::sin(matrix[3]);
    }
    const bool nullMatrix = how == 255;
    const PointSet set = ReadPointSet(in);
    float m[6];
    for (int i = 0; i < 6; ++i) m[i] = ToFloat(matrix[i]);
    const double before[6] = {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
    CheckTransform(set, nullMatrix ? nullptr : m, [&](int32_t count, const Point* p, Point* out) {
        const FvBool ok = RotateAndScalePoints(nullMatrix ? nullptr : matrix, count, p, out);
        if (nullMatrix) FUZZ_CHECK(ok == 0);
        // No memory runs out here: every call that is not refused succeeds.
        const bool refused =
            nullMatrix || count < 0 || (count > 0 && (p == nullptr || out == nullptr));
        if (!refused) FUZZ_CHECK(ok == 1);
        return ok;
    });
    FUZZ_CHECK(std::memcmp(before, matrix, sizeof matrix) == 0);  // the matrix is only read
    FUZZ_CHECK(SameInBoth([&](const Exports& e) {
        return TransformRecord(set, [&](int32_t count, const Point* p, Point* out) {
            return e.rotateAndScalePoints(nullMatrix ? nullptr : matrix, count, p, out);
        });
    }));
}

void CheckAngle(ByteReader& in) {
    const Point vertex = in.AnyPoint();
    const Point end1 = in.AnyPoint();
    const Point end2 = (in.Byte() & 7) == 0 ? end1 : in.AnyPoint();
    const bool nullAngle = (in.Byte() & 31) == 0;
    FUZZ_CHECK(SameInBoth([&](const Exports& e) {
        double a;
        FillPattern(&a);
        CallRecord r{e.angleBetweenTwoLine(vertex, end1, end2, nullAngle ? nullptr : &a), {}};
        AppendBytes(r.bytes, &a, 1);
        return r;
    }));
    double angle;
    FillPattern(&angle);
    const FvBool ok = AngleBetweenTwoLine(vertex, end1, end2, nullAngle ? nullptr : &angle);
    if (nullAngle) {
        FUZZ_CHECK(ok == 0);
        return;
    }
    FUZZ_CHECK(ok == 1);
    FUZZ_CHECK(angle >= 0.0 && angle < 360.0);
    const double expected =
        ExactDirection(Difference(end1.x, vertex.x), Difference(end1.y, vertex.y)) -
        ExactDirection(Difference(end2.x, vertex.x), Difference(end2.y, vertex.y));
    FUZZ_CHECK(CircularGap(angle, expected) <= kAngleSlack);
    if (end1.x == end2.x && end1.y == end2.y) FUZZ_CHECK(angle == 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    switch (in.Byte() % 4) {
        case 0: CheckMatrix(in); break;
        case 1: CheckRotate(in); break;
        case 2: CheckRotateAndScale(in); break;
        default: CheckAngle(in); break;
    }
    return 0;
}
