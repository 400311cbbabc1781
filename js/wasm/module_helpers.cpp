// What the package's JavaScript needs from the headers beside the nine
// exports, compiled into the module from falvoret.h and falvoret.hpp
// themselves so that nothing of them is typed twice: each rebuild's margin,
// the room its outline can need, the cause of a refusal as the tool and the
// Python package name it, blocks beyond 2 GB, and the heap in use (for the tests that show that
// calls give back all they take).
#include <emscripten.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "falvoret.hpp"

namespace {

// The rebuilds as the package numbers them; 3 is ContourArea.
constexpr int32_t kMargins[3] = {FALVORET_POINT_BY_POINT_MARGIN, FALVORET_LINE_AA_MARGIN,
                                 FALVORET_ELIMINATE_SELF_CROSS_MARGIN};
constexpr int32_t kContourArea = 3;

int32_t FalvoretRebuildMargin(int32_t rebuild) {
    return rebuild >= 0 && rebuild < 3 ? kMargins[rebuild] : -1;
}

}  // namespace

extern "C" {

// FalvoretRebuildOutlineBound for that rebuild into words[0] (low 32 bits)
// and words[1] (high): exact, as a refusal quotes it, where a double would
// round past 2^53. 0 when the widened box does not fit in int32.
EMSCRIPTEN_KEEPALIVE void FalvoretRebuildRoom(const FvPoint* points, int32_t count, int32_t rebuild,
                                              uint32_t* words) {
    const uint64_t bound = FalvoretRebuildOutlineBound(points, count, FalvoretRebuildMargin(rebuild));
    words[0] = uint32_t(bound);
    words[1] = uint32_t(bound >> 32);
}

// falvoret::RefusalCause of the rebuild (0 to 2) or of ContourArea (3) on
// these points, into `text` (`size` bytes, NUL-terminated, cut short when
// longer); its length, 0 when it cannot be made.
EMSCRIPTEN_KEEPALIVE int32_t FalvoretRefusalCause(const FvPoint* points, int32_t count, int32_t call,
                                                  char* text, int32_t size) {
    if (size <= 0 || count < 0) return 0;
    const bool area = call == kContourArea;
    const std::string cause = falvoret::RefusalCause(
        falvoret::PointsView(points, size_t(count)), area ? 0 : FalvoretRebuildMargin(call),
        area ? falvoret::RefusedCall::ContourArea : falvoret::RefusedCall::Rebuild);
    const size_t n = std::min(cause.size(), size_t(size) - 1);
    std::memcpy(text, cause.data(), n);
    text[n] = '\0';
    return int32_t(n);
}

// malloc, for blocks of any size up to the 4 GB the module may grow to. The
// allocator asks the system for less than 2 GB at a time, so a larger block
// is had by growing the heap in steps of 1 GB first, handing them back at
// once (they join the free top of the heap), and taking the block from there.
EMSCRIPTEN_KEEPALIVE void* FalvoretAllocate(size_t bytes) {
    if (void* block = std::malloc(bytes)) return block;
    constexpr size_t kStep = size_t{1} << 30;
    if (bytes < kStep) return nullptr;
    void* steps[4] = {};
    size_t taken = 0;
    for (size_t grown = 0; grown < bytes && taken < 4; grown += kStep) {
        steps[taken] = std::malloc(kStep);
        if (steps[taken] == nullptr) break;
        ++taken;
    }
    while (taken > 0) std::free(steps[--taken]);
    return std::malloc(bytes);
}

EMSCRIPTEN_KEEPALIVE double FalvoretHeapInUse(void) {
    return double(unsigned(mallinfo().uordblks));
}

}  // extern "C"
