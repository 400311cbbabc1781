// The memory budget: control-group limits in every layout, and one budget
// shared by the calls of a process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include <malloc.h>
#include <sys/mman.h>

#include <cmath>
#include <functional>
#include <random>

#include "falvoret.h"
#include "raster/memory_budget.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/score.hpp"
#include "raster/runs/strategy.hpp"
#include "raster/strategy_choice.hpp"
#include "support/cgroup.hpp"
#include "support/memory.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using falvoret_test::InChild;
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

// A tmpfs mounted on a path of 3000 characters, then the v2 hierarchy.
const std::string kLongMountThenUnified =
    "50 23 0:40 / /" + std::string(3000, 'x') + " rw - tmpfs tmpfs rw\n" + kUnifiedMount;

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
        {"a mount line longer than the reader's buffer is passed over", "0::/g\n",
         kLongMountThenUnified.c_str(),
         {{"u/g/memory.max", "4096\n"}, {"u/g/memory.current", "1096\n"}},
         3000},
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
// take; a reservation refused only for what others hold waits its turn, and
// every byte comes back.
TEST(MemoryReservation, ThreadsShareOneBudgetAndTakeTurns) {
    const uint64_t before = ReservedMemoryBytes();
    const uint64_t available = AvailableMemoryBytes();
    ASSERT_GT(available, 64 * kMiB);
    // Nothing is allocated: only the counter moves. Each asks for an eighth
    // and holds it for a moment.
    const uint64_t share = available / 8;
    constexpr int kThreads = 16;
    std::atomic<int> granted{0}, holding{0}, mostAtOnce{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            MemoryReservation r;
            if (!r.TryReserve(share)) return;
            ++granted;
            const int now = ++holding;
            for (int most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --holding;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(granted.load(), kThreads) << "a reservation that fits alone was refused";
    EXPECT_GE(mostAtOnce.load(), 1);
    // The figures move as other processes run: 8, or 9 if they grew a little.
    EXPECT_LE(mostAtOnce.load(), 9);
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

// Families whose memory grows with the trace: a scribble (fill spans on
// every row), a star of long spikes (one long outline), a zigzag.
std::vector<Point> Scribble(int n, int side, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Point> t;
    for (int i = 0; i < n; ++i) t.push_back({int(rng() % unsigned(side)), int(rng() % unsigned(side))});
    return t;
}

// Spikes whose inner ends are 1/300 of the way out, filling a box 2 `radius` across.
std::vector<Point> SpikyStar(int spikes, int radius) {
    return falvoret_test::RegularStar(spikes, 2 * radius, 300);
}

std::vector<Point> Zigzag(int teeth, int pitch, int height) {
    std::vector<Point> t;
    for (int k = 0; k < teeth; ++k) t.push_back({k * pitch, k % 2 ? height - 1 : 0});
    return t;
}

// Room for an outline that costs memory only where it is written (as the
// C++ layer reserves it): untouched pages count against no limit.
class OutlineRoom {
public:
    explicit OutlineRoom(size_t points) : bytes_(points * sizeof(Point) + 1) {
        void* block = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = block == MAP_FAILED ? nullptr : static_cast<Point*>(block);
    }
    ~OutlineRoom() {
        if (data_ != nullptr) ::munmap(data_, bytes_);
    }
    OutlineRoom(const OutlineRoom&) = delete;
    OutlineRoom& operator=(const OutlineRoom&) = delete;
    Point* data() const { return data_; }

private:
    size_t bytes_;
    Point* data_;
};

bool SameOutline(const Point* a, const Point* b, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    }
    return true;
}

// The canvas-free answer of GetContourPointByPoint for a trace, which every
// call must give whichever path takes it.
class KnownAnswer {
public:
    explicit KnownAnswer(std::vector<Point> trace)
        : trace_(std::move(trace)),
          room_(size_t(FalvoretRebuildOutlineBound(trace_.data(), size(), FALVORET_POINT_BY_POINT_MARGIN))),
          outline_(room_) {
        runs::RebuildOuterContour(trace_.data(), size(), outline_.data(), &count_,
                                          kPointByPointSettings);
    }
    const Point* trace() const { return trace_.data(); }
    int32_t size() const { return int32_t(trace_.size()); }
    size_t room() const { return room_; }
    int32_t count() const { return count_; }
    const Point* Outline() const { return outline_.data(); }
    // Calls the export into `out` (room() points): 0 when it answers the
    // known outline, 1 when it answers 0, 2 when another outline.
    int Check(Point* out) const {
        int32_t count = -1;
        if (GetContourPointByPoint(trace(), size(), out, &count) != 1) return 1;
        return count == count_ && SameOutline(out, outline_.data(), count) ? 0 : 2;
    }

private:
    std::vector<Point> trace_;
    size_t room_;
    OutlineRoom outline_;
    int32_t count_ = -1;
};

// `calls` checks of `answer` on each of `threads` threads, started
// together once `ready()` has run (it may set a limit: the threads, their
// stacks and their output room exist by then). Counts the calls that
// answered 0 and those that gave another outline; a printed line says so.
struct Tally {
    int zero = 0;
    int wrong = 0;
};
Tally CallFromThreads(const KnownAnswer& answer, int threads, int calls, const std::function<void()>& ready) {
    std::atomic<int> zero{0}, wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            const OutlineRoom out(answer.room());
            while (!go.load()) std::this_thread::yield();
            for (int k = 0; k < calls; ++k) {
                const int check = answer.Check(out.data());
                zero += check == 1;
                wrong += check == 2;
            }
        });
    }
    // Each thread maps its room before the limit is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready();
    go = true;
    for (std::thread& t : pool) t.join();
    std::printf("%d of %d calls answered 0, %d differed\n", zero.load(), threads * calls, wrong.load());
    std::fflush(stdout);
    return Tally{zero.load(), wrong.load()};
}

struct FamilyCase {
    const char* name;
    std::vector<Point> trace;
    const RebuildParameters* settings;
};

// The canvas-free path's estimate, made before anything is drawn, covers
// its peak: these families went past the estimate of the side writes and
// rows alone.
TEST(CanvasFreePath, PeakStaysWithinTheEstimate) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "sanitizers pad and keep freed blocks: resident sizes are not the library's";
#endif
    const FamilyCase cases[] = {
        {"scribble", Scribble(300, 30000, 7), &kPointByPointSettings},
        {"scribble, outline only", Scribble(300, 30000, 7), &kLineAASettings},
        {"star", SpikyStar(100, 15000), &kPointByPointSettings},
        {"star, outline only", SpikyStar(100, 15000), &kLineAASettings},
        {"star, self-crossing rule", SpikyStar(100, 15000), &kEliminateSelfCrossSettings},
        {"zigzag", Zigzag(40, 500, 20000), &kPointByPointSettings},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = InChild([&] {
            const uint64_t before = falvoret_test::PeakResidentBytes();
            const Frame f = FrameAround(GetPointsBoundingBox(c.trace.data(), int32_t(c.trace.size())),
                                              c.settings->margin);
            const uint64_t estimate = runs::PeakBytes(c.trace.data(), int32_t(c.trace.size()),
                                                              uint64_t(f.height), c.settings->trace.thickness < 0);
            {
                const FoundContours found =
                    runs::FindContours(c.trace.data(), int32_t(c.trace.size()), *c.settings, runs::MaskStore::Runs);
                runs::Scorer scorer(found, c.settings->score);
                if (ChooseContour(found, *c.settings, scorer) < 0) return 3;
            }
            const uint64_t peak = falvoret_test::PeakResidentBytes() - before;
            std::printf("%-26s peak %6.1f MB, estimate %6.1f MB\n", c.name, double(peak) / 1e6,
                        double(estimate) / 1e6);
            std::fflush(stdout);
            return peak > estimate ? 1 : 0;
        });
        EXPECT_EQ(code, 0) << "1: peak above the estimate, 3: no outline";
    }
}

// A rebuild whose canvas does not fit, or whose memory runs out anywhere
// after its canvas was granted, is answered without a canvas: at every
// headroom around the canvas's need the answer is the canvas-free one.
TEST(CanvasPath, AnswersAtEveryAddressSpaceHeadroomAroundItsNeed) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "sanitizers reserve more address space than the limits";
#endif
    // A star of 40 spikes: drawn on a canvas by choice, about 36 MB, where
    // the canvas-free path needs less than half of that.
    const KnownAnswer star(SpikyStar(40, 3000));
    ASSERT_EQ(runs::PreferredRoute(star.trace(), star.size(), kPointByPointSettings), Route::Canvas);
    ASSERT_GT(star.count(), 0);
    const Frame f = FrameAround(GetPointsBoundingBox(star.trace(), star.size()), FALVORET_POINT_BY_POINT_MARGIN);
    const uint64_t need = uint64_t(f.width + 2) * uint64_t(f.height + 2);
    const int64_t offsets[] = {-1, 1 << 20, 3 << 20, 8 << 20, 16 << 20, 64 << 20, 256 << 20};
    for (const falvoret_test::ProcessLimit& l : falvoret_test::kProcessLimits) {
        for (const int64_t offset : offsets) {
            SCOPED_TRACE(std::string(l.name) + " at the canvas's need + " + std::to_string(offset));
            const int code = InChild([&] {
                const OutlineRoom out(star.room());
                if (!falvoret_test::LimitToUsePlus(l, need + uint64_t(offset))) return 3;
                return star.Check(out.data());
            });
            EXPECT_EQ(code, 0) << "1: answered 0, 2: a different outline";
        }
    }
}

// Threads calling at once under one address-space limit: every call
// answers, and answers what one call alone answers.
TEST(CanvasPath, ThreadsUnderOneLimitAllAnswer) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "sanitizers reserve more address space than the limits";
#endif
    const KnownAnswer star(SpikyStar(40, 3000));
    const int code = InChild([&] {
        // One allocator arena, as hosts under address-space limits set it
        // (MALLOC_ARENA_MAX): glibc maps 64 MB of address space for each
        // thread's own arena, which no budget of the library can see.
        ::mallopt(M_ARENA_MAX, 1);
        bool limited = false;
        const Tally tally = CallFromThreads(star, 16, 5, [&] {
            // 200 MB for the calls.
            limited = falvoret_test::LimitToUsePlus(falvoret_test::kAddressSpaceLimit, uint64_t{200} << 20);
        });
        if (!limited) return 2;
        return (tally.zero > 0 ? 1 : 0) + (tally.wrong > 0 ? 4 : 0);
    });
    EXPECT_EQ(code, 0) << "1: some calls answered 0, 4: some answers differed";
}

// A trace whose canvas is too large for the memory cgroup (a v1 limit on a
// parent group here) is answered without one, whether the cost model takes
// the runs at once or the budget refuses the canvas: before, the check saw
// only the machine and the group was killed.
TEST_P(InChildCgroup, ACanvasTooLargeForTheGroupIsAnsweredWithoutOne) {
    const falvoret_test::ChildCgroups groups(GetParam(), {uint64_t{1} << 30, 0});
    if (!groups.ok()) GTEST_SKIP() << groups.why();
    // 90 teeth 45000 pixels tall: a 2 GB canvas, 170 MB without.
    const KnownAnswer zigzag(Zigzag(90, 500, 45000));
    const BoundingBox box = GetPointsBoundingBox(zigzag.trace(), zigzag.size());
    ASSERT_GT(uint64_t(int64_t{box.maxX} - box.minX + 1) * uint64_t(int64_t{box.maxY} - box.minY + 1),
              uint64_t{1} << 30);
    ASSERT_GT(zigzag.count(), 0);
    const int status = groups.Run([&] {
        const OutlineRoom out(zigzag.room());
        return zigzag.Check(out.data());
    });
    ASSERT_NE(status, -1) << "the child could not join the group";
    EXPECT_EQ(status, 0) << falvoret_test::Describe(status) << " (1: answered 0, 2: another outline)";
}

// Threads in one group share its budget: 16 threads rebuilding 36 MB
// canvases in a 300 MB group take no more than it holds, and all answer.
TEST_P(InChildCgroup, ThreadsShareTheGroupsBudget) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "sanitizers keep freed memory in quarantine, which the group counts";
#endif
    const falvoret_test::ChildCgroups groups(GetParam(), {uint64_t{300} << 20});
    if (!groups.ok()) GTEST_SKIP() << groups.why();
    const KnownAnswer star(SpikyStar(40, 3000));
    const int status = groups.Run([&] {
        const Tally tally = CallFromThreads(star, 16, 4, [] {});
        return tally.zero + tally.wrong == 0 ? 0 : 1;
    });
    ASSERT_NE(status, -1) << "the child could not join the group";
    EXPECT_EQ(status, 0) << falvoret_test::Describe(status) << " (1: some calls failed or differed)";
}

INSTANTIATE_TEST_SUITE_P(Versions, InChildCgroup,
                         testing::Values(falvoret_test::CgroupVersion::kV1,
                                         falvoret_test::CgroupVersion::kV2),
                         [](const auto& info) { return falvoret_test::Name(info.param); });

// The runs strategy meant to keep a mask as bytes, under an address-space
// limit that leaves room for its records but not for the bytes: it answers
// on the records, and the same.
TEST(RunsStrategy, KeepsItsRecordsWhereTheBytesAreRefused) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "sanitizers reserve more address space than the limits";
#endif
    // 20 x 20 specks over a box of about 15 MB: bytes by choice, the records
    // about 11 MB.
    const KnownAnswer few(falvoret_test::SpeckGrid(20, 20, 200, 8));
    const TraceFigures f = MeasureTrace(few.trace(), few.size(), kPointByPointSettings);
    ASSERT_TRUE(PredictCosts(f, kPointByPointSettings).runsOnBytes);
    // What the bytes hold: the bordered frame and the contours expected.
    const Frame frame = FrameAround(GetPointsBoundingBox(few.trace(), few.size()), FALVORET_POINT_BY_POINT_MARGIN);
    const uint64_t bytesNeed =
        runs::ByteMaskBytes(frame.width, frame.height, ExpectedContourBytes(few.trace(), few.size()));
    ASSERT_GT(double(bytesNeed), f.runsBytes + double(6 << 20));
    ASSERT_GT(few.count(), 0);
    for (const uint64_t offset : {uint64_t{2} << 20, uint64_t{4} << 20}) {
        SCOPED_TRACE("RLIMIT_AS at the records' need + " + std::to_string(offset));
        const int code = InChild([&] {
            OutlineRoom out(few.room());
            if (!falvoret_test::LimitToUsePlus(falvoret_test::kAddressSpaceLimit, uint64_t(f.runsBytes) + offset)) {
                return 3;
            }
            int32_t count = -1;
            try {
                runs::RebuildOuterContour(few.trace(), few.size(), out.data(), &count, kPointByPointSettings);
            } catch (const std::bad_alloc&) {
                return 1;
            }
            return count == few.count() && SameOutline(out.data(), few.Outline(), count) ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << "1: refused, 2: a different outline";
    }
}

}  // namespace
