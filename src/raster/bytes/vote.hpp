// Cutting a drawn byte mask back to two values, in place: a threshold at
// 128, alone or after a 3x3 median.
#pragma once

#include "raster/bytes/byte_mask.hpp"

namespace falvoret {
namespace bytes {

// The units the passes can run on. Plain is one pixel at a time, on any
// processor; Sse2 is part of every x86-64 processor; Avx2 only where the
// processor (and the system) has it; Wasm128 in a WebAssembly module built
// with its SIMD.
enum class VectorUnit { Plain, Sse2, Avx2, Wasm128 };

// The widest unit this processor offers.
VectorUnit BestVectorUnit() noexcept;
bool VectorUnitAvailable(VectorUnit unit) noexcept;

// Each pixel becomes 255 where it is above 128 and 0 elsewhere:
// cv::threshold(128, 255, THRESH_BINARY), without OpenCV's thread pool.
void Threshold(const ByteMask& mask, VectorUnit unit = BestVectorUnit());

// The same, taken after a 3x3 median with replicated borders, bit for bit
// cv::medianBlur(3) followed by that threshold. The median of nine values is
// above 128 exactly when five of them are, so each pixel is thresholded once
// and becomes 255 where at least 5 of its 3x3 window are above 128. Needs
// three rows of scratch; runs on the calling thread only.
void VoteFiveOfNine(const ByteMask& mask, VectorUnit unit = BestVectorUnit());

}  // namespace bytes
}  // namespace falvoret
