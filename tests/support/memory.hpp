// Peak resident memory of the test process, to show a refusal allocated nothing.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace falvoret_test {

// AddressSanitizer keeps freed blocks in quarantine instead of reusing them
// and pads every block; ThreadSanitizer shadows every byte touched with
// four more. What a call leaves resident grows several times over under
// either, so memory budgets of calls that allocate are scaled by this.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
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

}  // namespace falvoret_test
