/*
 * Lays out a pixel frame around a shape, gives it a zeroed one-byte canvas, and moves points into
 * and out of its coordinates. A frame from FrameAround fixes the canvas size and the origin that
 * ShiftIntoFrame subtracts and WriteOutOfFrame adds back, so one frame must serve all three. Sizes
 * that overflow int32 and refused reservations both end in CanvasRefused.
 */
#include "raster/canvas.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "boundary/mat_allocator.hpp"

namespace falvoret {
namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool FitsInt32(int64_t v) { return v >= kInt32Min && v <= kInt32Max; }

}  // namespace

// Both edges are inclusive, hence the + 1: x from 0 to 9 with margin 2 gives left -2, right 11,
// width 14.
CanvasFrame FrameAround(const BoundingBox& box, int32_t margin) {
    const int64_t left = int64_t{box.minX} - margin;
    const int64_t top = int64_t{box.minY} - margin;
    const int64_t right = int64_t{box.maxX} + margin;
    const int64_t bottom = int64_t{box.maxY} + margin;
    const int64_t width = right - left + 1;
    const int64_t height = bottom - top + 1;
    // Edges that fit do not imply a width that fits: from the int32 minimum to its maximum the
    // width is 2^32.
    if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(right) || !FitsInt32(bottom) ||
        !FitsInt32(width) || !FitsInt32(height)) {
        throw CanvasRefused();
    }
    return CanvasFrame{static_cast<int32_t>(left), static_cast<int32_t>(top),
                       static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// The reservation ends with this call; HoldMemoryFor leaves it with the caller.
void EnsureMemoryFor(uint64_t bytes) {
    MemoryReservation check;
    if (!check.TryReserve(bytes)) throw CanvasRefused();
}

void HoldMemoryFor(MemoryReservation& held, uint64_t bytes) {
    if (!held.Hold(bytes)) throw CanvasRefused();
}

cv::Mat MakeCanvas(const CanvasFrame& frame, uint64_t alsoNeeded, MemoryReservation* held) {
    const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
    // Saturates instead of wrapping, so a huge alsoNeeded cannot turn into a small request.
    const uint64_t need = alsoNeeded > UINT64_MAX - pixels ? UINT64_MAX : pixels + alsoNeeded;
    if (held != nullptr) {
        HoldMemoryFor(*held, need);
    } else {
        EnsureMemoryFor(need);
    }
    cv::Mat canvas = NewMat(frame.height, frame.width, CV_8UC1);
    const size_t bytes = size_t(frame.width) * size_t(frame.height);
    // Clears one linear span, which relies on rows lying back to back without padding.
    for (size_t done = 0; done < bytes; done += size_t(kBandPixels)) {
        std::memset(canvas.data + done, 0, std::min(bytes - done, size_t(kBandPixels)));
    }
    if (held != nullptr) held->Hold(alsoNeeded);  // lowers it: never refused
    return canvas;
}

int64_t CountNonZeroWide(const cv::Mat& canvas, int64_t bandPixels) {
    // countNonZero counts in int; bands of at most bandPixels keep each
    // count exact, and the sum is taken in 64 bits.
    const int64_t width = std::max(1, canvas.cols);
    // At least one row, or the loop would not advance: width 1000 with bandPixels 4500 gives 4
    // rows, with 500 still 1.
    const int rowsPerBand =
        int(std::max<int64_t>(1, std::min<int64_t>(canvas.rows, bandPixels / width)));
    int64_t total = 0;
    for (int r = 0; r < canvas.rows; r += rowsPerBand) {
        total += cv::countNonZero(canvas.rowRange(r, std::min(canvas.rows, r + rowsPerBand)));
    }
    return total;
}

std::vector<cv::Point> ShiftIntoFrame(const Point* points, int32_t count, const CanvasFrame& frame) {
    std::vector<cv::Point> shifted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Both points lie in the frame, so the differences fit in int32.
        shifted[i] = cv::Point(static_cast<int32_t>(int64_t{points[i].x} - frame.originX),
                               static_cast<int32_t>(int64_t{points[i].y} - frame.originY));
    }
    return shifted;
}

void WriteOutOfFrame(const std::vector<cv::Point>& contour, const CanvasFrame& frame, Point* outPoints,
                     int32_t* outCount) {
    // Checked before the first write, so a throw leaves the outputs untouched. outPoints needs
    // room for the whole contour.
    if (contour.size() > size_t(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("outline longer than an int32 count");
    }
    // Every point lies in the frame, so adding the origin stays in int32.
    for (size_t k = 0; k < contour.size(); ++k) {
        outPoints[k] = Point{contour[k].x + frame.originX, contour[k].y + frame.originY};
    }
    *outCount = int32_t(contour.size());
}

}  // namespace falvoret
