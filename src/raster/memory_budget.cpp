#include "raster/memory_budget.hpp"

#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#include <malloc.h>
#endif
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace falvoret {
namespace {

// Reads a small text file into `buf` with plain system calls: no stdio,
// no locale, no allocation, safe from any thread.
size_t ReadSmallFile(const char* path, char* buf, size_t size) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t used = 0;
    while (used + 1 < size) {
        const ssize_t got = ::read(fd, buf + used, size - 1 - used);
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    ::close(fd);
    buf[used] = '\0';
    return used;
}

// Value in kB of a "Key:   1234 kB" line of /proc/meminfo, or -1.
long long MeminfoKb(const char* text, const char* key) noexcept {
    const char* at = std::strstr(text, key);
    if (at == nullptr) return -1;
    return std::strtoll(at + std::strlen(key), nullptr, 10);
}

uint64_t SystemAvailable() noexcept {
    char text[8192];
    if (ReadSmallFile("/proc/meminfo", text, sizeof text) > 0) {
        const long long avail = MeminfoKb(text, "\nMemAvailable:");
        const long long swap = MeminfoKb(text, "\nSwapFree:");
        if (avail >= 0) return (static_cast<uint64_t>(avail) + std::max(0LL, swap)) * 1024u;
    }
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        return (static_cast<uint64_t>(info.freeram) + info.bufferram + info.freeswap) * unit;
    }
    return UINT64_MAX;
}

// Headroom under the cgroup v2 limit of this process, or UINT64_MAX.
uint64_t ControlGroupHeadroom() noexcept {
    char line[4096];
    if (ReadSmallFile("/proc/self/cgroup", line, sizeof line) == 0) return UINT64_MAX;
    // cgroup v2 lists one line "0::/path".
    const char* entry = std::strstr(line, "0::");
    if (entry == nullptr) return UINT64_MAX;
    entry += 3;
    const size_t len = std::strcspn(entry, "\n");
    const char prefix[] = "/sys/fs/cgroup";
    char path[sizeof line + sizeof prefix + 32];
    std::memcpy(path, prefix, sizeof prefix - 1);
    std::memcpy(path + sizeof prefix - 1, entry, len);
    char* tail = path + sizeof prefix - 1 + len;

    char value[64];
    std::strcpy(tail, "/memory.max");
    if (ReadSmallFile(path, value, sizeof value) == 0 || std::strncmp(value, "max", 3) == 0) {
        return UINT64_MAX;
    }
    const uint64_t limit = std::strtoull(value, nullptr, 10);
    std::strcpy(tail, "/memory.current");
    if (ReadSmallFile(path, value, sizeof value) == 0) return limit;
    const uint64_t current = std::strtoull(value, nullptr, 10);
    return current >= limit ? 0 : limit - current;
}

// What this process has mapped (all of it, and its data and stack part), in
// bytes, from /proc/self/statm; false when it cannot be read.
bool ProcessUsage(uint64_t* mapped, uint64_t* data) noexcept {
    char text[256];
    if (ReadSmallFile("/proc/self/statm", text, sizeof text) == 0) return false;
    // Fields in pages: size resident shared text lib data dt.
    unsigned long long field[7] = {};
    char* at = text;
    for (unsigned long long& f : field) {
        char* end = nullptr;
        f = std::strtoull(at, &end, 10);
        if (end == at) return false;
        at = end;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    *mapped = field[0] * static_cast<uint64_t>(page);
    *data = field[5] * static_cast<uint64_t>(page);
    return true;
}

// The soft limit on `resource`, UINT64_MAX when there is none.
uint64_t SoftLimit(int resource) noexcept {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t Headroom(uint64_t cap, uint64_t used) noexcept {
    if (cap == UINT64_MAX) return UINT64_MAX;
    return used >= cap ? 0 : cap - used;
}

// Room under the address-space limit and under the data limit, which a
// canvas (anonymous private memory) counts against; a limit that is set
// while the usage cannot be read leaves nothing to spare. The usage is read
// only when a limit is set.
uint64_t ResourceLimitHeadroom() noexcept {
    const uint64_t addressSpace = SoftLimit(RLIMIT_AS), dataSegment = SoftLimit(RLIMIT_DATA);
    if (addressSpace == UINT64_MAX && dataSegment == UINT64_MAX) return UINT64_MAX;
    uint64_t mapped = 0, data = 0;
    if (!ProcessUsage(&mapped, &data)) return 0;
    return std::min(Headroom(addressSpace, mapped), Headroom(dataSegment, data));
}

}  // namespace

uint64_t AvailableMemoryBytes() noexcept {
#if defined(__EMSCRIPTEN__)
    // WebAssembly has no /proc, control group or resource limit: the
    // module's memory grows on demand up to its maximum, and a call may take
    // what of that is not in use. Beyond it an allocation fails, and the call
    // answers 0.
    const uint64_t maximum = emscripten_get_heap_max();
    const uint64_t inUse = static_cast<unsigned>(mallinfo().uordblks);
    return inUse >= maximum ? 0 : maximum - inUse;
#endif
    // Half of what the machine and the control group can still give: the
    // host and its other threads need memory too.
    const uint64_t shared = std::min(SystemAvailable(), ControlGroupHeadroom());
    return std::min(shared == UINT64_MAX ? shared : shared / 2, ResourceLimitHeadroom());
}

}  // namespace falvoret
