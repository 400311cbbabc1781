/*
 * Computes directions, rotation matrices and mapped point pairs in a fixed order of roundings, so
 * regrouping a sum or widening an intermediate can change the last bit of a result. A matrix is
 * built in double and narrowed to float once, on entry to TransformPairs, which then picks one of
 * four loops by the off-diagonal entries and the caller's `fused` flag. No state is kept between
 * calls.
 */
#include "affine/transform_arithmetic.hpp"

#include <cfloat>
#include <cmath>

namespace falvoret {
namespace {

// The polynomial's coefficients, each a float product as OpenCV forms it.
constexpr double kPi = 3.1415926535897932384626433832795;
const float kDegrees = static_cast<float>(180 / kPi);
const float kP1 = 0.9997878412794807f * kDegrees;
const float kP3 = -0.3258083974640975f * kDegrees;
const float kP5 = 0.1555786518463281f * kDegrees;
const float kP7 = -0.04432655554792128f * kDegrees;

// Added to the divisor so that (0, 0) gives 0, not NaN.
const float kTiny = static_cast<float>(DBL_EPSILON);

// Horner form of an odd polynomial, meant for c in [0, 1]; c = 1 gives about 44.99 degrees, not
// exactly 45.
float Polynomial(float c) noexcept {
    const float c2 = c * c;
    return (((kP7 * c2 + kP5) * c2 + kP3) * c2 + kP1) * c;
}

}  // namespace

float FastAtan2(float y, float x) noexcept {
    const float ax = std::fabs(x), ay = std::fabs(y);
    // Dividing the smaller magnitude by the larger keeps the ratio within [0, 1]; past the
    // diagonal the angle is measured back from 90.
    float a = ax >= ay ? Polynomial(ay / (ax + kTiny)) : 90.f - Polynomial(ax / (ay + kTiny));
    // The x fold must come first: (-1, -1) goes from about 45 to 135 and then 225, while the other
    // order would give -135.
    if (x < 0) a = 180.f - a;
    if (y < 0) a = 360.f - a;
    return a;
}

double LibraryCosine(double x) noexcept {
#if defined(__EMSCRIPTEN__)
    return static_cast<double>(std::cos(static_cast<long double>(x)));
#else
    return std::cos(x);
#endif
}

double LibrarySine(double x) noexcept {
#if defined(__EMSCRIPTEN__)
    return static_cast<double>(std::sin(static_cast<long double>(x)));
#else
    return std::sin(x);
#endif
}

Matrix23 RotationMatrix2D(float centerX, float centerY, double angle, double scale) noexcept {
    angle *= kPi / 180;
    const double alpha = LibraryCosine(angle) * scale;
    const double beta = LibrarySine(angle) * scale;
    // The third column keeps the centre fixed: 90 degrees about (10, 0) at scale 1 gives rows of
    // about (0, 1, 10) and (-1, 0, 10), which map (10, 0) to itself.
    return Matrix23{{alpha, beta, (1 - alpha) * centerX - beta * centerY,  //
                     -beta, alpha, beta * centerX + (1 - alpha) * centerY}};
}

bool TransformFuses() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return true;
#endif
}

namespace {

template <bool kFused>
void Transform(const float m[6], const float* in, float* out, size_t count) noexcept {
    for (size_t i = 0; i < 2 * count; i += 2) {
        const float v0 = in[i], v1 = in[i + 1];
        float x, y;
        if (kFused) {
            x = std::fma(m[0], v0, m[1] * v1) + m[2];
            y = std::fma(m[3], v0, m[4] * v1) + m[5];
        } else {
            x = m[0] * v0 + m[1] * v1 + m[2];
            y = m[3] * v0 + m[4] * v1 + m[5];
        }
        out[i] = x;
        out[i + 1] = y;
    }
}

// When fused, the shift shares the product's single rounding, whereas Transform adds it in a
// separate one, so the two can differ in the last bit even with zero off-diagonals.
template <bool kFused>
void TransformDiagonal(const float m[6], const float* in, float* out, size_t count) noexcept {
    for (size_t i = 0; i < 2 * count; i += 2) {
        const float x = kFused ? std::fma(m[0], in[i], m[2]) : m[0] * in[i] + m[2];
        const float y = kFused ? std::fma(m[4], in[i + 1], m[5]) : m[4] * in[i + 1] + m[5];
        out[i] = x;
        out[i + 1] = y;
    }
}

}  // namespace

void TransformPairs(const Matrix23& matrix, const float* in, float* out, size_t count,
                    bool fused) noexcept {
    float m[6];
    for (int i = 0; i < 6; ++i) m[i] = static_cast<float>(matrix.val[i]);
    // The shortcut's test is made in double on the single-precision entries.
    const bool diagonal = !(std::fabs(double(m[1])) > FLT_EPSILON) && !(std::fabs(double(m[3])) > FLT_EPSILON);
    // Both entries must be small to be dropped. A turn of 0.000005 degrees has a sine near 8.7e-8
    // and takes this path, which at a coordinate of 10,000,000 leaves out about 0.87.
    if (diagonal) {
        (fused ? TransformDiagonal<true> : TransformDiagonal<false>)(m, in, out, count);
    } else {
        (fused ? Transform<true> : Transform<false>)(m, in, out, count);
    }
}

}  // namespace falvoret
