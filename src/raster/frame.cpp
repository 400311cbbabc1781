/*
 * Moves points between the caller's coordinates and a box-sized frame whose corner is the origin,
 * and turns refused sizes or memory into RasterRefused. The frame comes first, since both point
 * moves rely on its origin and on their points lying inside it. No state is kept here;
 * reservations are counted across the process by MemoryReservation.
 */
#include "raster/frame.hpp"

#include <limits>
#include <stdexcept>


namespace falvoret {
namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool FitsInt32(int64_t v) { return v >= kInt32Min && v <= kInt32Max; }

}  // namespace

Frame FrameAround(const BoundingBox& box, int32_t margin) {
    const int64_t left = int64_t{box.minX} - margin;
    const int64_t top = int64_t{box.minY} - margin;
    const int64_t right = int64_t{box.maxX} + margin;
    const int64_t bottom = int64_t{box.maxY} + margin;
    const int64_t width = right - left + 1;
    const int64_t height = bottom - top + 1;
    // Fitting corners do not ensure a fitting size: left -2147483648 and right 0 give width
    // 2147483649, which is refused.
    if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(right) || !FitsInt32(bottom) ||
        !FitsInt32(width) || !FitsInt32(height)) {
        throw RasterRefused();
    }
    return Frame{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(width),
                 static_cast<int32_t>(height)};
}

// A large request may sleep here while other calls give memory back, so a refusal can take about a
// minute.
void EnsureMemoryFor(uint64_t bytes) {
    MemoryReservation check;
    if (!check.TryReserve(bytes)) throw RasterRefused();
}

void HoldMemoryFor(MemoryReservation& held, uint64_t bytes) {
    // On refusal the earlier reservation is already gone from `held`, its bytes counted as in use
    // until release.
    if (!held.Hold(bytes)) throw RasterRefused();
}

std::vector<PixelPoint> ShiftIntoFrame(const Point* points, int32_t count, const Frame& frame) {
    // A negative count would become a huge size; zero gives an empty vector.
    std::vector<PixelPoint> shifted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Both points lie in the frame, so the differences fit in int32.
        shifted[i] = PixelPoint(static_cast<int32_t>(int64_t{points[i].x} - frame.originX),
                               static_cast<int32_t>(int64_t{points[i].y} - frame.originY));
    }
    return shifted;
}

void WriteOutOfFrame(const std::vector<PixelPoint>& contour, const Frame& frame, Point* outPoints,
                     int32_t* outCount) {
    if (contour.size() > size_t(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("outline longer than an int32 count");
    }
    // Every point lies in the frame, so adding the origin stays in int32.
    for (size_t k = 0; k < contour.size(); ++k) {
        // outPoints needs room for contour.size() points.
        outPoints[k] = Point{contour[k].x + frame.originX, contour[k].y + frame.originY};
    }
    *outCount = int32_t(contour.size());
}

}  // namespace falvoret
