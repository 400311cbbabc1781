// The memory budget: control-group limits in every layout, and one budget
// shared by the calls of a process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "raster/memory_budget.hpp"
#include "support/cgroup.hpp"
#include "support/memory.hpp"

using namespace falvoret;
using falvoret_test::WriteText;

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kNone = UINT64_MAX;
// What v1 writes for "no limit".
const char* const kV1Unlimited = "9223372036854771712";

// A cgroup tree laid out in a scratch directory: `@` in the mountinfo text
// stands for that directory.
struct TreeCase {
    const char* name;
    const char* cgroup;
    const char* mountinfo;
    std::map<std::string, std::string> files;  // path under the scratch directory -> content
    uint64_t expected;
};

class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/falvoret_cgroup_XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void WriteUnder(const std::string& root, const std::string& relative, const std::string& text) {
    for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1)) {
        ::mkdir((root + "/" + relative.substr(0, at)).c_str(), 0755);
    }
    ASSERT_TRUE(WriteText(root + "/" + relative, text)) << relative;
}

std::string Substitute(std::string text, const std::string& root) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size())) {
        text.replace(at, 1, root);
    }
    return text;
}

// mountinfo lines: a v2 hierarchy at @/u, the v1 memory one at @/m.
const char* const kUnifiedMount = "30 23 0:26 / @/u rw,relatime - cgroup2 cgroup2 rw\n";
const char* const kMemoryMount = "36 32 0:33 / @/m rw,relatime - cgroup cgroup rw,memory\n";
const std::string kHybridMounts = std::string(kUnifiedMount) +
                                  "33 32 0:30 / @/cpu rw,relatime - cgroup cgroup rw,cpu\n" +
                                  kMemoryMount;

TEST(ControlGroupHeadroom, SmallestHeadroomAlongThePathInEveryLayout) {
    const TreeCase cases[] = {
        {"v2: the process's own group", "0::/a/b\n", kUnifiedMount,
         {{"u/a/memory.max", "max\n"}, {"u/a/memory.current", "100\n"},
          {"u/a/b/memory.max", "1000\n"}, {"u/a/b/memory.current", "300\n"}},
         700},
        {"v2: a parent's limit binds the child", "0::/a/b\n", kUnifiedMount,
         {{"u/a/memory.max", "500\n"}, {"u/a/memory.current", "400\n"},
          {"u/a/b/memory.max", "max\n"}, {"u/a/b/memory.current", "100\n"}},
         100},
        {"v2: no limit anywhere", "0::/a/b\n", kUnifiedMount,
         {{"u/a/memory.max", "max\n"}, {"u/a/b/memory.max", "max\n"}},
         kNone},
        {"v2: usage above the limit leaves nothing", "0::/a\n", kUnifiedMount,
         {{"u/a/memory.max", "1000\n"}, {"u/a/memory.current", "1200\n"}},
         0},
        {"v1: the limit on a parent", "9:pids:/\n4:memory:/p/c\n1:cpu:/\n", kMemoryMount,
         {{"m/memory.limit_in_bytes", kV1Unlimited}, {"m/memory.usage_in_bytes", "9000"},
          {"m/p/memory.limit_in_bytes", "2000\n"}, {"m/p/memory.usage_in_bytes", "1500\n"},
          {"m/p/c/memory.limit_in_bytes", kV1Unlimited}, {"m/p/c/memory.usage_in_bytes", "1000\n"}},
         500},
        {"v1: unlimited everywhere", "4:memory:/p\n", kMemoryMount,
         {{"m/memory.limit_in_bytes", kV1Unlimited}, {"m/p/memory.limit_in_bytes", kV1Unlimited}},
         kNone},
        {"v1: the controller shares its hierarchy", "5:cpu,memory:/x\n",
         "40 32 0:40 / @/m rw - cgroup cgroup rw,cpu,memory\n",
         {{"m/x/memory.limit_in_bytes", "800\n"}, {"m/x/memory.usage_in_bytes", "50\n"}},
         750},
        {"hybrid: v1 memory beside a v2 tree without memory files", "0::/p/c\n4:memory:/p/c\n",
         kHybridMounts.c_str(),
         {{"u/p/c/cgroup.procs", ""}, {"m/p/c/memory.limit_in_bytes", "3000\n"},
          {"m/p/c/memory.usage_in_bytes", "1000\n"}},
         2000},
        {"hybrid: both carry limits, the smaller headroom counts", "0::/p\n4:memory:/p\n",
         kHybridMounts.c_str(),
         {{"u/p/memory.max", "5000\n"}, {"u/p/memory.current", "4900\n"},
          {"m/p/memory.limit_in_bytes", "3000\n"}, {"m/p/memory.usage_in_bytes", "1000\n"}},
         100},
        {"a mount of part of the tree (a container's view)", "4:memory:/kube/pod/ctr\n",
         "36 32 0:33 /kube/pod @/m rw - cgroup cgroup rw,memory\n",
         {{"m/memory.limit_in_bytes", "600\n"}, {"m/memory.usage_in_bytes", "550\n"},
          {"m/ctr/memory.limit_in_bytes", "800\n"}, {"m/ctr/memory.usage_in_bytes", "100\n"}},
         50},
        {"a process outside the mounted part sees the mount's own limit", "4:memory:/elsewhere\n",
         "36 32 0:33 /kube @/m rw - cgroup cgroup rw,memory\n",
         {{"m/memory.limit_in_bytes", "600\n"}, {"m/memory.usage_in_bytes", "100\n"}},
         500},
        {"an escaped space in the mount point", "0::/g\n",
         "30 23 0:26 / @/with\\040space rw - cgroup2 cgroup2 rw\n",
         {{"with space/g/memory.max", "4096\n"}, {"with space/g/memory.current", "96\n"}},
         4000},
        {"no memory hierarchy at all", "1:cpu:/\n", "33 32 0:30 / @/cpu rw - cgroup cgroup rw,cpu\n",
         {{"cpu/memory.limit_in_bytes", "1"}},
         kNone},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir scratch;
        for (const auto& [path, text] : c.files) WriteUnder(scratch.path(), path, text);
        WriteUnder(scratch.path(), "proc/cgroup", c.cgroup);
        WriteUnder(scratch.path(), "proc/mountinfo", Substitute(c.mountinfo, scratch.path()));
        EXPECT_EQ(ControlGroupHeadroomFrom((scratch.path() + "/proc/cgroup").c_str(),
                                           (scratch.path() + "/proc/mountinfo").c_str()),
                  c.expected);
    }
    // Files that cannot be read give no limit.
    EXPECT_EQ(ControlGroupHeadroomFrom("/nonexistent/cgroup", "/nonexistent/mountinfo"), kNone);
}

// Concurrent reservations never add up to more than one call alone could
// take, and every byte comes back.
TEST(MemoryReservation, ThreadsShareOneBudget) {
    const uint64_t before = ReservedMemoryBytes();
    const uint64_t available = AvailableMemoryBytes();
    ASSERT_GT(available, 64 * kMiB);
    // Nothing is allocated: only the counter moves. Each asks for a third.
    const uint64_t share = available / 3;
    constexpr int kThreads = 16;
    std::atomic<int> tried{0}, granted{0};
    std::atomic<uint64_t> highest{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            MemoryReservation r;
            if (r.TryReserve(share)) {
                ++granted;
                EXPECT_EQ(r.bytes(), share);
            }
            ++tried;
            // Hold it until every thread has asked.
            while (tried.load() < kThreads) std::this_thread::yield();
            uint64_t seen = ReservedMemoryBytes(), high = highest.load();
            while (seen > high && !highest.compare_exchange_weak(high, seen)) {
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // The figures move as other processes run: a little slack above 3.
    EXPECT_GE(granted.load(), 1);
    EXPECT_LE(granted.load(), 3);
    EXPECT_LE(highest.load() - before, available + available / 8);
    EXPECT_EQ(ReservedMemoryBytes(), before);
}

TEST(MemoryReservation, SmallGrantsAreCountedAndEverythingIsGivenBack) {
    const uint64_t before = ReservedMemoryBytes();
    {
        MemoryReservation small;
        EXPECT_TRUE(small.TryReserve(kMiB));
        EXPECT_TRUE(small.TryReserve(kMiB));  // adds to what it holds
        EXPECT_EQ(small.bytes(), 2 * kMiB);
        EXPECT_EQ(ReservedMemoryBytes(), before + 2 * kMiB);
        MemoryReservation moved(std::move(small));
        EXPECT_EQ(small.bytes(), 0u);
        EXPECT_EQ(ReservedMemoryBytes(), before + 2 * kMiB);
        MemoryReservation none;
        EXPECT_FALSE(none.TryReserve(UINT64_MAX));
        EXPECT_FALSE(none.TryReserve(AvailableMemoryBytes() + (uint64_t{1} << 30)));
        EXPECT_EQ(none.bytes(), 0u);
        none = std::move(moved);
        EXPECT_EQ(none.bytes(), 2 * kMiB);
        none.Release();
        EXPECT_EQ(ReservedMemoryBytes(), before);
    }
    EXPECT_EQ(ReservedMemoryBytes(), before);
}

class InChildCgroup : public testing::TestWithParam<falvoret_test::CgroupVersion> {};

// A limit set on a parent group is seen from a process in its child.
TEST_P(InChildCgroup, AParentsLimitIsSeenFromItsChild) {
    const falvoret_test::ChildCgroups groups(GetParam(), {300 * kMiB, 0});
    if (!groups.ok()) GTEST_SKIP() << groups.why();
    const int status = groups.Run([] {
        const uint64_t headroom = ControlGroupHeadroom();
        if (headroom > 300 * kMiB || headroom < 200 * kMiB) return 1;
        if (AvailableMemoryBytes() > 150 * kMiB) return 2;
        MemoryReservation r;
        if (r.TryReserve(160 * kMiB)) return 3;  // more than half of the group
        return r.TryReserve(64 * kMiB) ? 0 : 4;
    });
    ASSERT_NE(status, -1) << "the child could not join the group";
    EXPECT_EQ(status, 0) << falvoret_test::Describe(status);
}

INSTANTIATE_TEST_SUITE_P(Versions, InChildCgroup,
                         testing::Values(falvoret_test::CgroupVersion::kV1,
                                         falvoret_test::CgroupVersion::kV2),
                         [](const auto& info) { return falvoret_test::Name(info.param); });

}  // namespace
