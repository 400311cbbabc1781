// How much memory this machine can give a call right now.
#pragma once

#include <cstdint>

namespace falvoret {

// Bytes one call may take now: half of what can still be committed without
// the kernel having to kill a process (available RAM plus free swap, capped
// by the headroom under this process's control-group memory limit), and no
// more than the room left under its address-space and data limits
// (RLIMIT_AS, RLIMIT_DATA) beyond what it already uses. Reads a few /proc
// files, allocates nothing, never throws; UINT64_MAX when nothing is known.
uint64_t AvailableMemoryBytes() noexcept;

}  // namespace falvoret
