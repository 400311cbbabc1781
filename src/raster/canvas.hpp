// Canvas geometry and the one place where canvases are created.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "boundary/point_primitives.hpp"
#include "falvoret.h"
#include "raster/memory_budget.hpp"

namespace falvoret {

// Raised when a canvas is refused before anything is allocated: its box does
// not fit in int32 or it needs more memory than the machine can give.
class CanvasRefused : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "canvas refused"; }
};

// A canvas laid on a bounding box widened by a margin. Canvas pixel (c, r)
// stands for the caller's pixel (c + originX, r + originY).
struct CanvasFrame {
    int32_t originX;
    int32_t originY;
    int32_t width;   // columns
    int32_t height;  // rows
};

// Computes the widened box in 64 bits and throws CanvasRefused when its
// corners, its width or its height do not fit in int32, so that no size is
// ever taken from a wrapped-around value.
CanvasFrame FrameAround(const BoundingBox& box, int32_t margin);

// Throws CanvasRefused when `bytes` do not fit in the process's memory
// budget beside what calls in flight hold (a check: nothing stays held).
// Small requests are always granted without asking the system.
void EnsureMemoryFor(uint64_t bytes);

// Makes `held` hold `bytes` (MemoryReservation::Hold) for the work it
// covers; throws CanvasRefused when that is refused.
void HoldMemoryFor(MemoryReservation& held, uint64_t bytes);

// Zeroed CV_8UC1 canvas of frame.height rows and frame.width columns, once
// its size plus `alsoNeeded` bytes the caller will allocate beside it fit
// the budget: `held` then holds the `alsoNeeded` still to come (the canvas
// is in use and counted by the system), or it is only checked when `held`
// is null. Zeroed in bands of at most kBandPixels: setTo faults on one
// block of a little under 2^31 pixels.
cv::Mat MakeCanvas(const CanvasFrame& frame, uint64_t alsoNeeded = 0, MemoryReservation* held = nullptr);

// The most pixels handed to one OpenCV call that walks a whole block:
// countNonZero spins forever on one block of a little under 2^31 pixels.
constexpr int64_t kBandPixels = int64_t{1} << 30;

// Non-zero pixels of an 8-bit canvas, counted in row bands of at most
// `bandPixels` pixels (at least one row each) and summed in 64 bits:
// countNonZero alone counts in int and wraps beyond 2^31 - 1.
int64_t CountNonZeroWide(const cv::Mat& canvas, int64_t bandPixels = kBandPixels);

// The points shifted into canvas coordinates, in input order.
std::vector<cv::Point> ShiftIntoFrame(const Point* points, int32_t count, const CanvasFrame& frame);

// Writes a contour traced in the frame back in the caller's coordinates to
// outPoints, then its length to *outCount. Throws std::length_error, writing
// nothing, when the length does not fit an int32 count.
void WriteOutOfFrame(const std::vector<cv::Point>& contour, const CanvasFrame& frame, Point* outPoints,
                     int32_t* outCount);

}  // namespace falvoret
