// OpenCV 4.6's arithmetic for directions, rotation matrices and 2-D point
// transforms, reproduced operation for operation so that the build without
// OpenCV gives its answers bit for bit. The build with OpenCV calls OpenCV
// itself; the tests hold these to it.
#pragma once

#include <cstddef>

namespace falvoret {

// cv::fastAtan2: the direction of (x, y) in degrees [0, 360) from a
// degree-7 polynomial in single precision, good to about 0.3 degrees.
float FastAtan2(float y, float x) noexcept;

// The C library's sine and cosine as OpenCV's builds get them (glibc's):
// natively the C library's own; in WebAssembly, whose C library is musl's
// (off glibc's in the last bit for 3% of angles), the value rounded once
// from quadruple precision, which glibc's is for all but about 0.13% of
// angles. A few microseconds a call there.
double LibraryCosine(double x) noexcept;
double LibrarySine(double x) noexcept;

// A 2x3 matrix of doubles in row order, as cv::Matx23d stores it.
struct Matrix23 {
    double val[6];
};

// cv::getRotationMatrix2D_: the turn by `angle` degrees (counter-clockwise
// on screen) and scale about (centerX, centerY).
Matrix23 RotationMatrix2D(float centerX, float centerY, double angle, double scale) noexcept;

// True when cv::transform's single-precision loops multiply and add in one
// rounding on this processor: OpenCV compiles them again for AVX2 (with
// FMA) and newer and lets the compiler fuse, and takes those versions where
// the processor has them; on ARM, where every processor has FMA, GCC fuses
// the baseline loops too. Only an x86 processor without AVX2 and FMA runs
// the unfused baseline. WebAssembly takes the fused form,
// the answer of every x86 processor since 2013.
bool TransformFuses() noexcept;

// cv::transform of `count` interleaved single-precision (x, y) pairs through
// `matrix` (a CV_64F 2x3 matrix, so taken in single precision first): each
// image is m0*x + m1*y + m2 in float, or m0*x + m2 when both off-diagonal
// entries are at most FLT_EPSILON in size (NaN included: no comparison with
// it holds). With `fused`, m0*x and its sum are one rounding: fma(m0, x,
// m1*y) + m2, fma(m0, x, m2). `out` may not overlap `in`.
void TransformPairs(const Matrix23& matrix, const float* in, float* out, size_t count,
                    bool fused) noexcept;

}  // namespace falvoret
