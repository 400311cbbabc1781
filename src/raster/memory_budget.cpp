#include "raster/memory_budget.hpp"

#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#include <malloc.h>
#endif
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Reads a file line by line through a fixed buffer: no allocation. A line
// longer than the buffer is passed over whole (a cut path would name
// another directory).
class LineReader {
public:
    explicit LineReader(const char* path) noexcept : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~LineReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its newline, or nullptr at the end.
    const char* Next() noexcept {
        size_t out = 0;
        bool any = false, tooLong = false;
        for (;;) {
            if (at_ == end_) {
                if (fd_ < 0) break;
                const ssize_t got = ::read(fd_, chunk_, sizeof chunk_);
                if (got <= 0) break;
                at_ = 0;
                end_ = size_t(got);
            }
            any = true;
            const char c = chunk_[at_++];
            if (c == '\n') {
                if (!tooLong) break;
                out = 0, tooLong = false;  // the next line, then
                continue;
            }
            if (out + 1 < sizeof line_) {
                line_[out++] = c;
            } else {
                tooLong = true;
            }
        }
        line_[tooLong ? 0 : out] = '\0';
        return any ? line_ : nullptr;
    }

private:
    int fd_;
    char chunk_[1024];
    size_t at_ = 0, end_ = 0;
    char line_[2048];
};

constexpr size_t kPathRoom = 1024;

// The `index`-th space-separated field of `line` copied into `out`, octal
// escapes (\040 for a space) decoded; false when missing or longer than
// `size` allows.
bool Field(const char* line, int index, char* out, size_t size) noexcept {
    const char* at = line;
    for (int i = 0; i < index; ++i) {
        at = std::strchr(at, ' ');
        if (at == nullptr) return false;
        ++at;
    }
    size_t used = 0;
    while (*at != '\0' && *at != ' ' && used + 1 < size) {
        if (at[0] == '\\' && at[1] >= '0' && at[1] <= '3' && at[2] >= '0' && at[2] <= '7' &&
            at[3] >= '0' && at[3] <= '7') {
            out[used++] = char((at[1] - '0') * 64 + (at[2] - '0') * 8 + (at[3] - '0'));
            at += 4;
        } else {
            out[used++] = *at++;
        }
    }
    out[used] = '\0';
    return used > 0 && (*at == '\0' || *at == ' ');
}

// True when the comma-separated `list` holds `word`.
bool ListHas(const char* list, const char* word) noexcept {
    const size_t n = std::strlen(word);
    for (const char* at = list; at != nullptr; at = std::strchr(at, ',')) {
        if (*at == ',') ++at;
        if (std::strncmp(at, word, n) == 0 && (at[n] == ',' || at[n] == '\0' || at[n] == ' ')) {
            return true;
        }
    }
    return false;
}

// A number of bytes from a limit or usage file; false for "max" or no number.
bool ReadBytes(const char* path, uint64_t* value) noexcept {
    char text[64];
    if (ReadSmallFile(path, text, sizeof text) == 0) return false;
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return end != text;
}

// The two hierarchies that can carry a memory limit.
enum class Hierarchy { kUnified, kMemoryV1 };

struct LimitFiles {
    const char* limit;
    const char* usage;
};

LimitFiles FilesOf(Hierarchy h) noexcept {
    return h == Hierarchy::kUnified ? LimitFiles{"/memory.max", "/memory.current"}
                                    : LimitFiles{"/memory.limit_in_bytes", "/memory.usage_in_bytes"};
}

// v1 writes "no limit" as the largest page-aligned signed value; anything
// from 2^62 on is no limit a machine can reach.
constexpr uint64_t kNoLimitFrom = uint64_t{1} << 62;

// The smallest headroom over `dir` and its parents down to `top` (both
// included; `dir` lies under `top`), UINT64_MAX when no level has a limit.
uint64_t HeadroomAlongPath(char* dir, size_t topLength, Hierarchy h) noexcept {
    const LimitFiles files = FilesOf(h);
    uint64_t headroom = UINT64_MAX;
    char path[kPathRoom + 64];
    for (;;) {
        const size_t len = std::strlen(dir);
        uint64_t limit = 0, usage = 0;
        std::memcpy(path, dir, len);
        std::strcpy(path + len, files.limit);
        if (ReadBytes(path, &limit) && limit < kNoLimitFrom) {
            std::strcpy(path + len, files.usage);
            // A limit whose usage cannot be read leaves the limit itself.
            if (!ReadBytes(path, &usage)) usage = 0;
            headroom = std::min(headroom, usage >= limit ? 0 : limit - usage);
        }
        if (len <= topLength) break;
        char* slash = std::strrchr(dir, '/');
        if (slash == nullptr || size_t(slash - dir) < topLength) break;
        *slash = '\0';
    }
    return headroom;
}

// This process's paths from the cgroup file: in the unified hierarchy (the
// "0::" line) and in the v1 memory controller's (the line whose
// controllers include "memory"); an empty path where there is none.
void CgroupPaths(const char* cgroupFile, char* unified, char* memory, size_t size) noexcept {
    unified[0] = memory[0] = '\0';
    LineReader lines(cgroupFile);
    while (const char* line = lines.Next()) {
        const char* first = std::strchr(line, ':');
        if (first == nullptr) continue;
        const char* second = std::strchr(first + 1, ':');
        if (second == nullptr) continue;
        char controllers[256];
        const size_t n = std::min(size_t(second - first - 1), sizeof controllers - 1);
        std::memcpy(controllers, first + 1, n);
        controllers[n] = '\0';
        char* out = n == 0 && std::strncmp(line, "0:", 2) == 0 ? unified
                    : ListHas(controllers, "memory")            ? memory
                                                                 : nullptr;
        const size_t len = std::strlen(second + 1);
        if (out != nullptr && len > 0 && len + 1 <= size) std::memcpy(out, second + 1, len + 1);
    }
}

// The headroom along every mount of the two hierarchies: each mount (a
// container may mount its part of the tree) maps the process's path below
// the mount's own root onto the mount point. One pass over each file.
uint64_t MountedHeadroom(const char* cgroupFile, const char* mountinfoFile) noexcept {
    char unified[kPathRoom], memory[kPathRoom];
    CgroupPaths(cgroupFile, unified, memory, sizeof unified);
    if (unified[0] == '\0' && memory[0] == '\0') return UINT64_MAX;
    uint64_t headroom = UINT64_MAX;
    LineReader lines(mountinfoFile);
    while (const char* line = lines.Next()) {
        // id parent dev root mountpoint options [tags] - fstype source superoptions
        const char* dash = std::strstr(line, " - ");
        if (dash == nullptr) continue;
        char type[32], superOptions[512], root[kPathRoom], dir[kPathRoom];
        if (!Field(dash + 3, 0, type, sizeof type)) continue;
        Hierarchy h;
        const char* cgroup;
        if (std::strcmp(type, "cgroup2") == 0) {
            h = Hierarchy::kUnified, cgroup = unified;
        } else if (std::strcmp(type, "cgroup") == 0 && Field(dash + 3, 2, superOptions, sizeof superOptions) &&
                   ListHas(superOptions, "memory")) {
            h = Hierarchy::kMemoryV1, cgroup = memory;
        } else {
            continue;
        }
        if (cgroup[0] == '\0' || !Field(line, 3, root, sizeof root) || !Field(line, 4, dir, sizeof dir)) continue;
        // The part of the process's path below the mount's root; a process
        // outside the mounted part sees only the mount's own limits.
        const size_t rootLength = std::strcmp(root, "/") == 0 ? 0 : std::strlen(root);
        const char* below = cgroup;
        if (rootLength > 0) {
            const bool inside = std::strncmp(cgroup, root, rootLength) == 0 &&
                                (cgroup[rootLength] == '/' || cgroup[rootLength] == '\0');
            below = inside ? cgroup + rootLength : "";
        }
        const size_t dirLength = std::strlen(dir);
        const size_t belowLength = std::strlen(below);
        if (dirLength + belowLength + 1 > sizeof dir) continue;
        std::memcpy(dir + dirLength, below, belowLength + 1);
        // No trailing slash: the walk cuts at the last one.
        size_t length = dirLength + belowLength;
        while (length > dirLength && dir[length - 1] == '/') dir[--length] = '\0';
        headroom = std::min(headroom, HeadroomAlongPath(dir, dirLength, h));
    }
    return headroom;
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

// A refused reservation waits for calls in flight in pauses that grow from
// 0.1 ms to 10 ms, a minute at most in all.
constexpr uint64_t kFirstPauseNs = 100000;
constexpr uint64_t kLongestPauseNs = 10000000;
constexpr uint64_t kLongestWaitNs = uint64_t{60} * 1000000000;

// Bytes held by all reservations in this process; see MemoryReservation.
std::atomic<uint64_t> gReserved{0};
// Bytes granted earlier that calls still in flight use now: not counted
// against the budget (the system's figures count them), but a refused
// reservation may wait for them to come back.
std::atomic<uint64_t> gInUse{0};
// The part of gInUse that belongs to calls waiting for their turn.
std::atomic<uint64_t> gWaitingUse{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the budget counter takes no lock");

}  // namespace

uint64_t ControlGroupHeadroomFrom(const char* cgroupFile, const char* mountinfoFile) noexcept {
    return MountedHeadroom(cgroupFile, mountinfoFile);
}

uint64_t ControlGroupHeadroom() noexcept {
    return ControlGroupHeadroomFrom("/proc/self/cgroup", "/proc/self/mountinfo");
}

uint64_t SharedHeadroomBytes() noexcept {
    return std::min(SystemAvailable(), ControlGroupHeadroom());
}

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
    // Half of what the machine and the control groups can still give: the
    // host and its other threads need memory too.
    const uint64_t shared = SharedHeadroomBytes();
    return std::min(shared == UINT64_MAX ? shared : shared / 2, ResourceLimitHeadroom());
}

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : bytes_(other.bytes_), used_(other.used_) {
    other.bytes_ = 0;
    other.used_ = 0;
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
    if (this != &other) {
        Release();
        bytes_ = other.bytes_;
        used_ = other.used_;
        other.bytes_ = 0;
        other.used_ = 0;
    }
    return *this;
}

bool MemoryReservation::TryReserve(uint64_t bytes) noexcept {
    if (bytes == 0) return true;
    if (bytes > UINT64_MAX - bytes_) return false;
    if (bytes < kAlwaysAffordableBytes) {
        gReserved.fetch_add(bytes, std::memory_order_relaxed);
        bytes_ += bytes;
        return true;
    }
    if (bytes_ != 0) return Grant(bytes, AvailableMemoryBytes());
    // Holding nothing, a refused reservation may wait for its turn. It
    // counts itself among the waiters first, so that two calls never wait
    // for memory the other uses: each sees the other's as not coming back.
    gWaitingUse.fetch_add(used_, std::memory_order_relaxed);
    uint64_t waited = 0, pause = kFirstPauseNs;
    bool granted = false;
    for (;;) {
        const uint64_t available = AvailableMemoryBytes();
        if ((granted = Grant(bytes, available))) break;
        // What other calls of this process hold, or use and will give back
        // when they end (all but the waiters' own): while the request would
        // fit once they are done, wait. Without it, calls that each fit
        // alone would answer 0 only for having come at once.
        const uint64_t inUse = gInUse.load(std::memory_order_relaxed);
        const uint64_t others = gReserved.load(std::memory_order_relaxed) + inUse -
                                std::min(inUse, gWaitingUse.load(std::memory_order_relaxed));
        const uint64_t shortfall = bytes - std::min(bytes, available);
        if (others == 0 || shortfall > others || waited >= kLongestWaitNs) break;
        const timespec nap{0, long(pause)};
        ::nanosleep(&nap, nullptr);
        waited += pause;
        pause = std::min(2 * pause, kLongestPauseNs);
    }
    gWaitingUse.fetch_sub(used_, std::memory_order_relaxed);
    return granted;
}

bool MemoryReservation::Grant(uint64_t bytes, uint64_t available) noexcept {
    // The counter may move after the figures were read: the grant is a
    // compare-and-swap against the value checked.
    uint64_t held = gReserved.load(std::memory_order_relaxed);
    do {
        if (bytes > available || held > available - bytes) return false;
    } while (!gReserved.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    bytes_ += bytes;
    return true;
}

bool MemoryReservation::Hold(uint64_t bytes) noexcept {
    // What was held is allocated by now, or about to be given back with
    // the rest at the end: in use.
    gInUse.fetch_add(bytes_, std::memory_order_relaxed);
    used_ += bytes_;
    if (bytes <= bytes_) {
        gReserved.fetch_sub(bytes_ - bytes, std::memory_order_relaxed);
        gInUse.fetch_sub(bytes, std::memory_order_relaxed);
        used_ -= bytes;
        bytes_ = bytes;
        return true;
    }
    gReserved.fetch_sub(bytes_, std::memory_order_relaxed);
    bytes_ = 0;
    return TryReserve(bytes);
}

void MemoryReservation::Release() noexcept {
    if (bytes_ != 0) gReserved.fetch_sub(bytes_, std::memory_order_relaxed);
    if (used_ != 0) gInUse.fetch_sub(used_, std::memory_order_relaxed);
    bytes_ = used_ = 0;
}

uint64_t ReservedMemoryBytes() noexcept { return gReserved.load(std::memory_order_relaxed); }

}  // namespace falvoret
