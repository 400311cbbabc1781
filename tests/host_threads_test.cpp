// The library runs on the caller's thread only: no export starts a thread in
// the host (OpenCV's pool would), and so none can fail to start one when the
// host's address space is limited. Each case runs in a fresh child process,
// so that nothing the test program did before can have started a pool.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "falvoret.h"
#include "support/memory.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret_test;

namespace {

size_t ThreadsOfThisProcess() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

struct Call {
    const char* name;
    std::function<FvBool()> run;
};

TEST(HostThreads, NoExportStartsAThread) {
    const int code = InChild([] {
        // Boxes of about 4000 x 4000, far past where OpenCV hands a pass to
        // its pool.
        Rng rng(3);
        const Trace loop = WobblyLoop(rng, 2000, 2000, 1900, 600, 0.03);
        const int32_t n = int32_t(loop.size());
        std::vector<Point> out(size_t(1) << 20);
        std::vector<Point> many(size_t(1) << 20);
        for (size_t i = 0; i < many.size(); ++i) many[i] = Point{int32_t(i % 4001), int32_t(i / 4001)};
        const int32_t m = int32_t(many.size());
        int32_t count = 0, area = 0;
        double matrix[6] = {}, angle = 0;
        LineContourResult hit{};
        const Call calls[] = {
            {"GetContourPointByPoint", [&] { return GetContourPointByPoint(loop.data(), n, out.data(), &count); }},
            {"GetContourWithLineAA", [&] { return GetContourWithLineAA(loop.data(), n, out.data(), &count); }},
            {"GetContourPointByPointEliminateSelfCross",
             [&] { return GetContourPointByPointEliminateSelfCross(loop.data(), n, out.data(), &count); }},
            {"ContourArea", [&] { return ContourArea(loop.data(), n, &area); }},
            {"GetRotationTransMat", [&] { return GetRotationTransMat({0, 0}, {10, 0}, {0, 20}, matrix); }},
            {"RotateAndScalePoints", [&] { return RotateAndScalePoints(matrix, m, many.data(), out.data()); }},
            {"RotatePoints", [&] { return RotatePoints({5, 5}, 33.0, m, many.data(), out.data()); }},
            {"AngleBetweenTwoLine", [&] { return AngleBetweenTwoLine({0, 0}, {3, 1}, {-2, 5}, &angle); }},
            {"LineContourIntersection",
             [&] { return LineContourIntersection(many.data(), m, {0, 0}, {4000, 260}, 2, 1, &hit); }},
        };
        const size_t before = ThreadsOfThisProcess();
        for (const Call& c : calls) {
            c.run();
            const size_t now = ThreadsOfThisProcess();
            if (now != before) {
                std::fprintf(stderr, "%s: %zu threads after, %zu before\n", c.name, now, before);
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(code, 0) << Describe(code) << " (1: an export started a thread, see above)";
}

// Under `ulimit -v 2100000` a pool cannot start its workers; a failure on a
// worker is thrown where no call frame can catch it and aborts the host.
TEST(HostThreads, AHugeOutlineUnderAnAddressSpaceLimitAnswersInsteadOfAborting) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
    const int code = InChild([] {
        if (!SetLimit(RLIMIT_AS, 2100000ull * 1024)) return 2;
        // A 44000 x 44000 square: a canvas of 1.94e9 pixels, most of the limit.
        const Point square[] = {{0, 0}, {43999, 0}, {43999, 43999}, {0, 43999}};
        std::vector<Point> out(180000);
        int32_t count = -1;
        const FvBool result = GetContourWithLineAA(square, 4, out.data(), &count);
        return result == 1 ? (count > 0 ? 11 : 3) : 10;
    });
    EXPECT_TRUE(code == 10 || code == 11) << Describe(code) << " (10: answered 0, 11: an outline)";
}

}  // namespace
