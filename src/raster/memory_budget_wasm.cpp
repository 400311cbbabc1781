// How much memory a call may take in WebAssembly, where there is no /proc,
// no control group and no resource limit: the module's memory grows on
// demand up to its maximum, and a call may take whatever of that is not in
// use. Beyond it an allocation fails, and the call answers 0.
#include <emscripten/heap.h>
#include <malloc.h>

#include "raster/memory_budget.hpp"

namespace falvoret {

uint64_t AvailableMemoryBytes() noexcept {
    const uint64_t maximum = emscripten_get_heap_max();
    const uint64_t inUse = static_cast<unsigned>(mallinfo().uordblks);
    return inUse >= maximum ? 0 : maximum - inUse;
}

}  // namespace falvoret
