// How much memory this machine can give a call right now.
#pragma once

#include <cstdint>

namespace falvoret {

// Bytes that can still be committed without the kernel having to kill a
// process: available RAM plus free swap, capped by the headroom left under
// this process's control-group memory limit when there is one. Never throws;
// answers UINT64_MAX when nothing can be read.
uint64_t AvailableMemoryBytes() noexcept;

}  // namespace falvoret
