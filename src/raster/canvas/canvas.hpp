// The one place where canvases are created, and counting on them.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "raster/bytes/byte_mask.hpp"
#include "raster/frame.hpp"

namespace falvoret {
namespace canvas {

// Zeroed CV_8UC1 canvas of frame.height rows and frame.width columns, once
// its size plus `alsoNeeded` bytes the caller will allocate beside it fit
// the budget: `held` then holds the `alsoNeeded` still to come (the canvas
// is in use and counted by the system), or it is only checked when `held`
// is null. Zeroed with memset, a piece of at most kBandPixels at a time
// (memset itself takes any size; setTo, which stops on blocks of about 2^31
// pixels, is not used).
cv::Mat MakeCanvas(const Frame& frame, uint64_t alsoNeeded = 0, MemoryReservation* held = nullptr);

// The byte view of an 8-bit one-channel canvas, through which the mask
// routines shared with the runs strategy read and write it; anything else
// is refused with std::invalid_argument. An empty canvas is an empty view.
bytes::ByteMask ViewOf(cv::Mat& canvas);

// The most pixels handed to one OpenCV call that walks a whole block:
// countNonZero spins forever on one block of a little under 2^31 pixels.
constexpr int64_t kBandPixels = int64_t{1} << 30;

// Non-zero pixels of an 8-bit canvas, counted in row bands of at most
// `bandPixels` pixels (at least one row each) and summed in 64 bits:
// countNonZero alone counts in int and wraps beyond 2^31 - 1.
int64_t CountNonZeroWide(const cv::Mat& canvas, int64_t bandPixels = kBandPixels);

}  // namespace canvas
}  // namespace falvoret
