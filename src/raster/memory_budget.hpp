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

// A share of the process-wide memory budget for memory a call is about to
// allocate: reserved before allocating, given back once the memory is in
// use, when the system's own figures (usage under the limits, available
// RAM) count it. Move only.
//
// The budget is the one piece of state shared by all calls: calls running
// at once in one process draw on one machine, so each call's check must see
// what the others have been granted and not yet allocated, or N threads
// would each take "half of what is left" and together take N halves. It is
// a single lock-free atomic counter of bytes granted and not yet given
// back; it only decides whether a call may take the memory a path needs
// (or waits for its turn), never what a call answers, and nothing else in
// the library reads it.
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
    // A reservation that holds nothing yet, refused while other calls of
    // the process hold or use at least the shortfall, waits for them to give
    // it back (re-reading the figures every 0.1 to 10 ms, a minute at most):
    // calls that come at once then take turns instead of failing. Memory
    // that waiting calls use does not count, so no two calls wait for each
    // other. Adds to what it holds when granted; returns false, holding
    // what it held, when refused; never throws.
    bool TryReserve(uint64_t bytes) noexcept;

    // Makes the reservation hold `bytes`, what the next step will allocate,
    // the bytes held so far being in use by now (the system's figures count
    // them): gives back what it holds beyond `bytes`, or gives back all it
    // holds and asks for `bytes` afresh as TryReserve does (holding nothing,
    // it may wait for its turn). False, holding nothing, when refused.
    bool Hold(uint64_t bytes) noexcept;

    // The work is done: gives everything back, held and in use.
    void Release() noexcept;

    uint64_t bytes() const noexcept { return bytes_; }

private:
    // Adds `bytes` when they fit in `available` beside what all hold.
    bool Grant(uint64_t bytes, uint64_t available) noexcept;

    uint64_t bytes_ = 0;  // held for what is about to be allocated
    uint64_t used_ = 0;   // held earlier, in use now (a refused call may wait for it)
};

// Bytes that reservations in this process hold now (for tests and
// diagnostics; answers never depend on it).
uint64_t ReservedMemoryBytes() noexcept;

}  // namespace falvoret
