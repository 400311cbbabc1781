// The reproductions of OpenCV's arithmetic that the build without OpenCV
// uses, held to OpenCV itself bit for bit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "affine/transform_arithmetic.hpp"

using namespace falvoret;

namespace {

constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <class T>
bool SameBits(T a, T b) {
    // Comparing bits tells 0 from -0 and accepts a NaN that has the same sign and payload; == does
    // neither.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Floats that reach every branch: signs, zeros, ties of |x| and |y|, the
// int32 ends, subnormals, infinities and NaN, then random bit patterns and
// random integers (the exports hand fastAtan2 integer differences).
std::vector<float> EdgeFloats() {
    // These 20 values make 400 pairs. 16777217 has no float of its own and rounds to 16777216.
    return {0.f, -0.f, 1.f, -1.f, 2.f, 3.f, 0.5f, 1e-30f, -1e-30f, FLT_MIN, FLT_TRUE_MIN,
            -FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, 2147483648.f, -2147483648.f, 16777217.f,
            kFloatInf, -kFloatInf, kFloatNaN};
}

TEST(TransformArithmetic, FastAtan2IsOpenCVsBitForBit) {
    const std::vector<float> edges = EdgeFloats();
    for (float y : edges) {
        for (float x : edges) {
            // Here even NaN results must match bit for bit; the random loop below accepts any two
            // NaNs.
            EXPECT_TRUE(SameBits(FastAtan2(y, x), cv::fastAtan2(y, x))) << y << ", " << x;
        }
    }
    std::mt19937 rng(18);
    std::uniform_int_distribution<uint32_t> bits;
    std::uniform_int_distribution<int32_t> whole(-70000, 70000);
    for (int i = 0; i < 2000000; ++i) {
        float y, x;
        if (i % 2 == 0) {
            const uint32_t by = bits(rng), bx = bits(rng);
            // Copying the bits, instead of converting the number, is what reaches subnormals,
            // infinities and NaNs.
            std::memcpy(&y, &by, 4);
            std::memcpy(&x, &bx, 4);
        } else {
            y = float(whole(rng));
            x = float(whole(rng));
        }
        const float mine = FastAtan2(y, x), theirs = cv::fastAtan2(y, x);
        ASSERT_TRUE(SameBits(mine, theirs) || (std::isnan(mine) && std::isnan(theirs)))
            << y << ", " << x << ": " << mine << " against " << theirs;
    }
}

TEST(TransformArithmetic, RotationMatrixIsOpenCVsBitForBit) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> turn(-720.0, 720.0), scale(-3.0, 3.0);
    std::uniform_int_distribution<int32_t> coordinate(INT32_MIN, INT32_MAX);
    const double edges[] = {0.0, -0.0, 90.0, 180.0, 270.0, 360.0, 1e-300, 6.8e-6, 1e10, 1e300,
                            kInf, -kInf, kNaN};
    for (int i = 0; i < 200000; ++i) {
        // The first 169 rounds pair each edge angle with each edge scale: i = 20 takes angle
        // edges[7] = 6.8e-6 and scale edges[1] = -0.0. The 13s must match the length of `edges`.
        const bool edge = i < 13 * 13;
        const double angle = edge ? edges[i % 13] : turn(rng);
        const double s = edge ? edges[i / 13] : (i % 3 == 0 ? 1.0 : scale(rng));
        // The shifts vary the magnitude: a shift of 0 keeps the full int32 range, a shift of 30
        // leaves -2 to 1.
        const float cx = float(coordinate(rng) >> (i % 31)), cy = float(coordinate(rng) >> (i % 29));
        const Matrix23 mine = RotationMatrix2D(cx, cy, angle, s);
        const cv::Matx23d theirs = cv::getRotationMatrix2D_(cv::Point2f(cx, cy), angle, s);
        for (int k = 0; k < 6; ++k) {
            ASSERT_TRUE(SameBits(mine.val[k], theirs.val[k]) ||
                        (std::isnan(mine.val[k]) && std::isnan(theirs.val[k])))
                << "angle " << angle << " scale " << s << " entry " << k;
        }
    }
}

// cv::transform on CV_32FC2 points with a CV_64F 2x3 matrix, as the
// library with OpenCV calls it.
std::vector<float> OpenCVTransform(const Matrix23& m, const std::vector<float>& in) {
    // Wraps the caller's buffer, without copying, as one x, y pair per row. The const_cast only
    // satisfies the constructor: transform writes to `image`, a separate matrix.
    const cv::Mat source(int(in.size() / 2), 1, CV_32FC2, const_cast<float*>(in.data()));
    cv::Mat image;
    cv::transform(source, image, cv::Mat(2, 3, CV_64F, const_cast<double*>(m.val)));
    const float* out = image.ptr<float>();
    return std::vector<float>(out, out + in.size());
}

// Entries that reach the diagonal shortcut's edges (FLT_EPSILON and the
// doubles that round to it), overflow to infinity in float, and NaN.
double EdgeEntry(std::mt19937& rng) {
    // As floats, FLT_EPSILON times 1 + 2^-30 or 1 - 2^-30 rounds to FLT_EPSILON itself, while the
    // factor 1 + 2^-20 stays above it. 1e40 becomes infinity and 1e-320 becomes 0.
    static const double kEntries[] = {0.0, -0.0, 1.0, -1.0, FLT_EPSILON, -FLT_EPSILON,
                                      FLT_EPSILON * (1 + 0x1p-30), FLT_EPSILON * (1 + 0x1p-20),
                                      FLT_EPSILON * (1 - 0x1p-30), 1e-7, 1e40, -1e40, 3.4e38,
                                      kInf, -kInf, kNaN, 1e-320, 0.7071067811865476};
    return kEntries[std::uniform_int_distribution<size_t>(0, std::size(kEntries) - 1)(rng)];
}

// Whether OpenCV runs its fused transform loops here; OPENCV_CPU_DISABLE
// (which ctest sets for a second run of these tests) turns them off.
bool OpenCVFuses() {
    return cv::checkHardwareSupport(CV_CPU_AVX2) || cv::checkHardwareSupport(CV_CPU_AVX512_SKX);
}

TEST(TransformArithmetic, FusesWhereOpenCVDoes) {
    // With the variable set, OpenCV's answer no longer reflects the processor alone, so the two
    // are not compared.
    if (std::getenv("OPENCV_CPU_DISABLE") != nullptr) GTEST_SKIP() << "OpenCV's features are cut down";
    EXPECT_EQ(TransformFuses(), OpenCVFuses());
}

TEST(TransformArithmetic, PointTransformIsOpenCVsBitForBitShortcutIncluded) {
    // A fused multiply-add rounds once where separate steps round twice, so the last bits can
    // differ. Taking the choice from OpenCV keeps both sides on the same arithmetic, also when its
    // features are cut down.
    const bool fused = OpenCVFuses();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> entry(-4.0, 4.0), shift(-3e9, 3e9);
    std::uniform_int_distribution<int32_t> coordinate(INT32_MIN, INT32_MAX);
    // 257 pairs are one more than a multiple of 8, so a loop over blocks of 2, 4 or 8 pairs leaves
    // a remainder to handle.
    std::vector<float> in(2 * 257);
    for (int round = 0; round < 20000; ++round) {
        Matrix23 m;
        for (int k = 0; k < 6; ++k) {
            const int pick = std::uniform_int_distribution<int>(0, 3)(rng);
            // About one entry in four is an edge value. Entries 2 and 5 are the translations and
            // otherwise range over 3e9 either way, beyond int32.
            m.val[k] = pick == 0 ? EdgeEntry(rng) : (k == 2 || k == 5) ? shift(rng) : entry(rng);
        }
        // Random picks seldom make both off-diagonal entries tiny together, so every fourth round
        // forces it: rounds 0, 8 and 16 use FLT_EPSILON exactly, rounds 4, 12 and 20 use
        // -FLT_EPSILON / 2.
        if (round % 4 == 0) m.val[1] = m.val[3] = FLT_EPSILON * (round % 8 == 0 ? 1 : -0.5);
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = float(coordinate(rng) >> std::uniform_int_distribution<int>(0, 31)(rng));
        }
        std::vector<float> mine(in.size());
        TransformPairs(m, in.data(), mine.data(), in.size() / 2, fused);
        const std::vector<float> theirs = OpenCVTransform(m, in);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_TRUE(SameBits(mine[i], theirs[i]) || (std::isnan(mine[i]) && std::isnan(theirs[i])))
                << "round " << round << " value " << i << ": " << mine[i] << " against " << theirs[i];
        }
    }
}

}  // namespace
