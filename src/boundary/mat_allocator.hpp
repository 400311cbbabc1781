// OpenCV matrices that cannot leak when memory runs out.
#pragma once

#include <opencv2/core.hpp>

namespace falvoret {

// OpenCV's standard allocator takes the pixel buffer first and then its
// bookkeeping record with `new`; when that second allocation throws, the
// buffer is lost. This one takes the record first and frees it again if the
// buffer cannot be had, so a failure at either step leaks nothing.
cv::MatAllocator* ExceptionSafeAllocator() noexcept;

// An uninitialised rows x cols matrix of `type` whose memory comes from
// ExceptionSafeAllocator(). OpenCV functions that write into it at the same
// size and type keep its memory.
cv::Mat NewMat(int rows, int cols, int type);

}  // namespace falvoret
