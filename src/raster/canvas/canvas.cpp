/*
 * Makes zeroed one-byte-per-pixel canvases once the memory budget allows them, lends their pixels
 * out as byte views, and counts the non-zero ones. A view points into the canvas's own pixels, so
 * the canvas must outlive it.
 */
#include "raster/canvas/canvas.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "boundary/mat_allocator.hpp"

namespace falvoret {
namespace canvas {

cv::Mat MakeCanvas(const Frame& frame, uint64_t alsoNeeded, MemoryReservation* held) {
    const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
    // Saturates instead of wrapping, so a huge alsoNeeded cannot pass for a small request.
    const uint64_t need = alsoNeeded > UINT64_MAX - pixels ? UINT64_MAX : pixels + alsoNeeded;
    if (held != nullptr) {
        HoldMemoryFor(*held, need);
    } else {
        EnsureMemoryFor(need);
    }
    cv::Mat canvas = NewMat(frame.height, frame.width, CV_8UC1);
    const size_t bytes = size_t(frame.width) * size_t(frame.height);
    // Walks the pixels as one block, which relies on rows stored without gaps.
    for (size_t done = 0; done < bytes; done += size_t(kBandPixels)) {
        std::memset(canvas.data + done, 0, std::min(bytes - done, size_t(kBandPixels)));
    }
    if (held != nullptr) held->Hold(alsoNeeded);  // lowers it: never refused
    return canvas;
}

bytes::ByteMask ViewOf(cv::Mat& canvas) {
    if (canvas.empty()) return {};
    if (canvas.type() != CV_8UC1 || canvas.dims != 2) {
        throw std::invalid_argument("mask must be an 8-bit one-channel image");
    }
    // The step can exceed cols: a canvas cut from inside a one-pixel border has rows cols + 2
    // bytes apart.
    return bytes::ByteMask{canvas.data, canvas.cols, canvas.rows, ptrdiff_t(canvas.step[0])};
}

int64_t CountNonZeroWide(const cv::Mat& canvas, int64_t bandPixels) {
    // countNonZero counts in int; bands of at most bandPixels keep each
    // count exact, and the sum is taken in 64 bits.
    const int64_t width = std::max(1, canvas.cols);
    // With 65536 columns and the default band, 2^30 / 65536 gives 16384 rows; the floor of one row
    // keeps the loop advancing.
    const int rowsPerBand =
        int(std::max<int64_t>(1, std::min<int64_t>(canvas.rows, bandPixels / width)));
    int64_t total = 0;
    for (int r = 0; r < canvas.rows; r += rowsPerBand) {
        total += cv::countNonZero(canvas.rowRange(r, std::min(canvas.rows, r + rowsPerBand)));
    }
    return total;
}

}  // namespace canvas
}  // namespace falvoret
