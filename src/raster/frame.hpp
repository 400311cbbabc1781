// The frame a rebuild or an area works in, and what both rebuild
// strategies share around it: the refusal raised before anything large is
// allocated, the memory check, and the moves into and out of the frame.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "boundary/point_primitives.hpp"
#include "falvoret.h"
#include "raster/memory_budget.hpp"
#include "raster/pixel_point.hpp"

namespace falvoret {

// Raised before anything large is allocated: the frame does not fit in
// int32, or the call needs more memory than the machine can give.
class RasterRefused : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "raster refused"; }
};

// A bounding box widened by a margin. Frame pixel (c, r) stands for the
// caller's pixel (c + originX, r + originY).
struct Frame {
    int32_t originX;
    int32_t originY;
    int32_t width;   // columns
    int32_t height;  // rows
};

// Computes the widened box in 64 bits and throws RasterRefused when its
// corners, its width or its height do not fit in int32, so that no size is
// ever taken from a wrapped-around value.
Frame FrameAround(const BoundingBox& box, int32_t margin);

// Throws RasterRefused when `bytes` do not fit in the process's memory
// budget beside what calls in flight hold (a check: nothing stays held).
// Small requests are always granted without asking the system.
void EnsureMemoryFor(uint64_t bytes);

// Makes `held` hold `bytes` (MemoryReservation::Hold), what the next step
// will allocate; throws RasterRefused when that is refused.
void HoldMemoryFor(MemoryReservation& held, uint64_t bytes);

// The points shifted into frame coordinates, in input order.
std::vector<PixelPoint> ShiftIntoFrame(const Point* points, int32_t count, const Frame& frame);

// Writes a contour traced in the frame back in the caller's coordinates to
// outPoints, then its length to *outCount. Throws std::length_error, writing
// nothing, when the length does not fit an int32 count.
void WriteOutOfFrame(const std::vector<PixelPoint>& contour, const Frame& frame, Point* outPoints,
                     int32_t* outCount);

}  // namespace falvoret
