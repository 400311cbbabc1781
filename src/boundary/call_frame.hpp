// The one call frame that every export runs its whole body in.
#pragma once

#include "falvoret.h"

namespace falvoret {

// Runs `body` and turns its bool into the export's one-byte result. Any
// exception (allocation failure, length error, OpenCV error, anything else)
// becomes 0 and goes no further: nothing may unwind into the host. Bodies
// write their outputs only after their last step that can throw, so a 0 from
// here always leaves the outputs as they were.
template <class Body>
inline FvBool CallFrame(Body&& body) noexcept {
    try {
        return body() ? FvBool{1} : FvBool{0};
    } catch (...) {
        return FvBool{0};
    }
}

// True when every pointer given is non-null. Checked before any work, since
// a write through null is not something this platform lets us recover from.
template <class... Ptrs>
inline bool AllNonNull(const Ptrs*... ptrs) noexcept {
    return ((ptrs != nullptr) && ...);
}

// A point array is usable when it is non-null or empty.
inline bool PointsReadable(const Point* points, int32_t count) noexcept {
    return points != nullptr || count <= 0;
}

}  // namespace falvoret
