// This process's memory figures (peak resident size, statm, status), to
// show a refusal allocated nothing and to measure peaks; and children run
// under a memory limit set from what the process already uses.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "child_process.hpp"

namespace falvoret_test {

// AddressSanitizer keeps freed blocks in quarantine instead of reusing them
// and pads every block; ThreadSanitizer shadows every byte touched with
// four more (MemorySanitizer with one more). What a call leaves resident
// grows several times over under any of them, so memory budgets of calls
// that allocate are scaled by this, and tests under address-space limits
// are skipped (the sanitizers reserve more than the limits).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define FALVORET_TEST_SANITIZED_MEMORY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FALVORET_TEST_SANITIZED_MEMORY 1
#endif
#ifdef FALVORET_TEST_SANITIZED_MEMORY
constexpr uint64_t kResidentGrowthFactor = 6;
#else
constexpr uint64_t kResidentGrowthFactor = 1;
#endif

inline uint64_t PeakResidentBytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024u;  // ru_maxrss is in KiB
}

// A figure of /proc/self/status in kB, by its key ("VmRSS:", "VmHWM:"); -1
// when it is not there.
inline long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    }
    return -1;
}

// Resets the peak resident size (VmHWM) to what the process holds now, and
// answers that in kB: StatusKb("VmHWM:") minus it is the peak since.
inline long ResetPeakResidentKb() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS:");
}

// Field `field` of /proc/self/statm in bytes (0: all the process maps, 5:
// its data and stack); 0 when it cannot be read.
inline uint64_t StatmBytes(int field) {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long pages[7] = {};
    const int got = std::fscanf(f, "%llu %llu %llu %llu %llu %llu %llu", &pages[0], &pages[1], &pages[2],
                                &pages[3], &pages[4], &pages[5], &pages[6]);
    std::fclose(f);
    return got == 7 ? pages[field] * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// A limit a process may be put under, with the statm field it counts.
struct ProcessLimit {
    const char* name;
    int resource;
    int statmField;
};
constexpr ProcessLimit kAddressSpaceLimit{"RLIMIT_AS", RLIMIT_AS, 0};
constexpr ProcessLimit kDataLimit{"RLIMIT_DATA", RLIMIT_DATA, 5};
constexpr ProcessLimit kProcessLimits[] = {kAddressSpaceLimit, kDataLimit};

// Sets `resource` (soft and hard) to `bytes`; false when refused.
inline bool SetLimit(int resource, uint64_t bytes) {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return ::setrlimit(resource, &limit) == 0;
}

// Sets `limit` to what this process already counts against it plus `room`
// (modulo 2^64, so a "negative" room may be passed); false when refused.
inline bool LimitToUsePlus(const ProcessLimit& limit, uint64_t room) {
    const uint64_t used = StatmBytes(limit.statmField);
    return used != 0 && SetLimit(limit.resource, used + room);
}

// Runs `body` in a child under `limit` at the process's use plus `room`:
// what InChild answers, 127 when the limit could not be set.
inline int UnderLimit(const ProcessLimit& limit, uint64_t room, const std::function<int()>& body) {
    return InChild([&] { return LimitToUsePlus(limit, room) ? body() : 127; });
}

}  // namespace falvoret_test
