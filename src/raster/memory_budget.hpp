// How much memory this machine can give a call right now, and the one
// process-wide budget that concurrent calls share.
#pragma once

#include <cstdint>

namespace falvoret {

// Bytes of memory that the machine and the control groups of this process
// can still give before the kernel has to kill a process: available RAM plus
// free swap, and the headroom under every control-group memory limit that
// applies (ControlGroupHeadroom). Allocates nothing, never throws;
// UINT64_MAX when nothing is known.
uint64_t SharedHeadroomBytes() noexcept;

// The smallest headroom (limit minus usage) over this process's memory
// control group and each of its ancestors up to the hierarchy's root, in the
// unified (v2) hierarchy and in the v1 memory controller's (hybrid layouts
// mount both; a v2 hierarchy without the memory controller has no limit
// files and adds nothing). A limit set on a parent binds its children, so
// the whole path is read. UINT64_MAX when no limit is set or none can be
// read.
uint64_t ControlGroupHeadroom() noexcept;

// The same, from files in the formats of /proc/self/cgroup and
// /proc/self/mountinfo (the mount points they name are read as given).
uint64_t ControlGroupHeadroomFrom(const char* cgroupFile, const char* mountinfoFile) noexcept;

// Bytes one call may take now when it runs alone: half of the shared
// headroom (the host and its other threads need memory too), and no more
// than the room left under this process's address-space and data limits
// (RLIMIT_AS, RLIMIT_DATA) beyond what it already uses.
uint64_t AvailableMemoryBytes() noexcept;

// Below this a reservation is granted without reading the system's
// figures: the query costs tens of microseconds, which would dominate small
// calls. It is still counted.
constexpr uint64_t kAlwaysAffordableBytes = uint64_t{4} << 20;

// A share of the process-wide memory budget, held for the life of the work
// it covers and given back when destroyed. Move only.
//
// The budget is the one piece of state shared by all calls: calls running
// at once in one process draw on one machine, so each call's check must see
// what the others have already been granted, or N threads would each take
// "half of what is left" and together take N halves. It is a single
// lock-free atomic counter of bytes granted and not yet given back; it only
// decides whether a call may take the memory a path needs, never what a
// call answers, and nothing else in the library reads it.
class MemoryReservation {
public:
    MemoryReservation() noexcept = default;
    MemoryReservation(MemoryReservation&& other) noexcept;
    MemoryReservation& operator=(MemoryReservation&& other) noexcept;
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;
    ~MemoryReservation() { Release(); }

    // Grants `bytes` when they fit beside what calls in flight hold:
    // granted bytes in all (these included) stay within
    // AvailableMemoryBytes() as read now. The usage read then already counts
    // what the holders have allocated, so the check errs on the safe side.
    // Returns false and holds nothing when refused; never throws.
    bool TryReserve(uint64_t bytes) noexcept;

    // Makes the reservation hold `bytes`, for work whose need is better
    // known at a later step: gives back what it holds beyond them, or asks
    // for the rest as TryReserve does. False, holding what it held, when
    // refused.
    bool Hold(uint64_t bytes) noexcept;

    // Gives the bytes back now; the reservation then holds nothing.
    void Release() noexcept;

    uint64_t bytes() const noexcept { return bytes_; }
    // The most it has held at once: what the work it covered was granted.
    uint64_t mostHeld() const noexcept { return most_; }

private:
    uint64_t bytes_ = 0;
    uint64_t most_ = 0;
};

// Bytes that reservations in this process hold now (for tests and
// diagnostics; answers never depend on it).
uint64_t ReservedMemoryBytes() noexcept;

}  // namespace falvoret
