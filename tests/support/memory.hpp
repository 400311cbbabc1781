// Peak resident memory of the test process, to show a refusal allocated nothing.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace falvoret_test {

inline uint64_t PeakResidentBytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024u;  // ru_maxrss is in KiB
}

}  // namespace falvoret_test
