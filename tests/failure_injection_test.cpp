// Memory running out in the middle of a call. This program replaces the
// global operator new with one that fails on the k-th allocation from the
// moment it is armed; every export is run with k = 1, 2, ... until the call
// gets through. Each failed call must answer 0 with its outputs untouched,
// and nothing it allocated before the failure may be lost: under
// AddressSanitizer, LeakSanitizer checks that at the end of every test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "falvoret.h"
#include "raster/runs/strategy.hpp"
#include "raster/strategy_choice.hpp"
#include "raster/rebuild_parameters.hpp"
#include "support/pattern.hpp"
#include "support/trace_generators.hpp"

namespace {

// Allocations left before the injected failure; 0 when disarmed. Each test
// runs on one thread, and the library starts none of its own for these
// small inputs, so a plain counter is enough.
long gAllocationsLeft = 0;
bool gFailed = false;
long gAllocations = 0;  // allocations made so far, failed ones included

void* Allocate(std::size_t size) {
    ++gAllocations;
    if (gAllocationsLeft > 0 && --gAllocationsLeft == 0) {
        gFailed = true;
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort asks for its buffer with them), so
// that every allocation and release goes through the same pair.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace falvoret_test;

namespace {

// Arms the failure for the lifetime of the object: the k-th allocation from
// here on fails.
class FailAllocation {
public:
    explicit FailAllocation(long k) { gFailed = false, gAllocationsLeft = k; }
    ~FailAllocation() { gAllocationsLeft = 0; }
};

// What a call left: its result, whether every output still holds its
// pattern, and the output bytes.
struct Outcome {
    FvBool result = 0;
    bool untouched = false;
    std::vector<unsigned char> bytes;
};

template <class T>
Outcome Observe(FvBool result, const T* outputs, size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(outputs);
    return {result, HoldsPattern(outputs, count), std::vector<unsigned char>(p, p + sizeof(T) * count)};
}

// Runs `call(k)` for k = 1, 2, ... until a run gets through with no injected
// failure. `call` prepares its outputs, arms FailAllocation(k) around the
// export alone and observes the outputs. A run whose allocation failed must
// answer 0 with its outputs untouched, or, where the library can do without
// that allocation (a sort falls back to sorting in place), give exactly the
// answer of an undisturbed run. Returns the number of failures injected.
template <class Call>
int FailEveryAllocationInTurn(Call call) {
    const Outcome undisturbed = call(0);
    int injected = 0;
    for (long k = 1; k < 100000; ++k) {
        const Outcome o = call(k);
        if (!gFailed) break;  // got through: every allocation has been failed once
        ++injected;
        if (o.untouched && o.result == 0) continue;
        EXPECT_EQ(o.result, undisturbed.result) << "allocation " << k << " failed";
        EXPECT_TRUE(o.bytes == undisturbed.bytes)
            << "allocation " << k << " failed and the outputs differ from an undisturbed run";
    }
    return injected;
}

std::vector<Point> Star() {
    return {{50, 0}, {62, 36}, {31, 14}, {69, 14}, {38, 36}, {50, 0}, {80, 80}, {20, 90}};
}

using RebuildFn = FvBool (*)(const Point*, int32_t, Point*, int32_t*);

// Fails every allocation of each rebuild export in turn on `points`, with an
// output buffer of `capacity` points.
void ExpectRebuildsFreeEverythingAndWriteNothing(const std::vector<Point>& points, size_t capacity) {
    for (RebuildFn fn : {GetContourPointByPoint, GetContourWithLineAA,
                         GetContourPointByPointEliminateSelfCross}) {
        const int injected = FailEveryAllocationInTurn([&](long k) {
            std::vector<Point> out = PatternBuffer<Point>(capacity);
            int32_t outCount;
            FillPattern(&outCount);
            FvBool r;
            {
                const FailAllocation arm(k);
                r = fn(points.data(), int32_t(points.size()), out.data(), &outCount);
            }
            Outcome o = Observe(r, out.data(), out.size());
            o.untouched = o.untouched && HoldsPattern(&outCount);
            o.bytes.insert(o.bytes.end(), reinterpret_cast<unsigned char*>(&outCount),
                           reinterpret_cast<unsigned char*>(&outCount + 1));
            return o;
        });
        EXPECT_GT(injected, 0);
    }
}

TEST(FailureInjection, RebuildsFreeEverythingAndWriteNothing) {
    ExpectRebuildsFreeEverythingAndWriteNothing(Star(), 4096);
}

// Memory that runs out anywhere on a path that needs the frame's bytes (a
// canvas, or the runs' mask kept as bytes on a small frame: the canvas,
// OpenCV's buffers, the found contours, the scores) leaves the call to the
// runs' records, which answer exactly the same.
TEST(FailureInjection, AFailureOnAPathWithTheFramesBytesIsAnsweredOnTheRecords) {
    const struct {
        const char* name;
        std::vector<Point> trace;
        falvoret::Route route;
    } traces[] = {
        {"a small star, on bytes", Star(), falvoret::Route::RunsOnBytes},
        {"a scribble over 5000 px, on a canvas", falvoret_test::Scribble(100, 5000), falvoret::Route::Canvas},
    };
    const struct {
        RebuildFn fn;
        const falvoret::RebuildParameters* settings;
    } rebuilds[] = {{GetContourPointByPoint, &falvoret::kPointByPointSettings},
                    {GetContourWithLineAA, &falvoret::kLineAASettings},
                    {GetContourPointByPointEliminateSelfCross, &falvoret::kEliminateSelfCrossSettings}};
    for (const auto& t : traces) {
        const std::vector<Point>& trace = t.trace;
        for (const auto& rebuild : rebuilds) {
            SCOPED_TRACE(t.name);
            const int32_t n = int32_t(trace.size());
            const size_t room = size_t(FalvoretRebuildOutlineBound(trace.data(), n, rebuild.settings->margin));
            ASSERT_EQ(falvoret::runs::PreferredRoute(trace.data(), n, *rebuild.settings), t.route);
            // The answer, and how many allocations its path makes once what
            // a first call sets up for good is in place.
            std::vector<Point> expected(room);
            int32_t expectedCount = -1;
            ASSERT_EQ(rebuild.fn(trace.data(), n, expected.data(), &expectedCount), 1);
            std::vector<Point> again(room);
            int32_t againCount = -1;
            const long before = gAllocations;
            ASSERT_EQ(rebuild.fn(trace.data(), n, again.data(), &againCount), 1);
            const long path = gAllocations - before;
            ASSERT_GT(path, 3);
            for (long k = 1; k <= path; ++k) {
                std::vector<Point> out(room);
                int32_t count = -1;
                FvBool r;
                {
                    const FailAllocation arm(k);
                    r = rebuild.fn(trace.data(), n, out.data(), &count);
                }
                ASSERT_TRUE(gFailed) << "allocation " << k;
                EXPECT_EQ(r, 1) << "allocation " << k << " of the path failed";
                ASSERT_EQ(count, expectedCount) << "allocation " << k;
                for (int32_t i = 0; i < count; ++i) {
                    ASSERT_EQ(out[size_t(i)].x, expected[size_t(i)].x) << "allocation " << k;
                    ASSERT_EQ(out[size_t(i)].y, expected[size_t(i)].y) << "allocation " << k;
                }
            }
        }
    }
}

// A box large against its trace: the rebuilds take the path without
// canvases, whose every allocation is the library's own.
TEST(FailureInjection, CanvasFreeRebuildsFreeEverythingAndWriteNothing) {
    ExpectRebuildsFreeEverythingAndWriteNothing(
        {{0, 0}, {2999, 40}, {2950, 2999}, {30, 2900}, {1500, 1400}}, 1 << 15);
}

TEST(FailureInjection, ContourAreaFreesEverythingAndWritesNothing) {
    const std::vector<Point> points = Star();
    const int injected = FailEveryAllocationInTurn([&](long k) {
        int32_t area;
        FillPattern(&area);
        FvBool r;
        {
            const FailAllocation arm(k);
            r = ContourArea(points.data(), int32_t(points.size()), &area);
        }
        return Observe(r, &area, 1);
    });
    EXPECT_GT(injected, 0);
}

TEST(FailureInjection, TransformsFreeEverythingAndWriteNothing) {
    std::vector<Point> points;
    for (int i = 0; i < 200; ++i) points.push_back({i * 3 - 100, 7 - i});
    const double matrices[][6] = {{0.5, -0.8, 10, 0.8, 0.5, -3}, {1, 1e-9, 0, 0, 1, 0}};
    for (const auto& matrix : matrices) {
        FailEveryAllocationInTurn([&](long k) {
            std::vector<Point> out = PatternBuffer<Point>(points.size());
            FvBool r;
            {
                const FailAllocation arm(k);
                r = RotateAndScalePoints(matrix, int32_t(points.size()), points.data(), out.data());
            }
            return Observe(r, out.data(), out.size());
        });
    }
    FailEveryAllocationInTurn([&](long k) {
        std::vector<Point> out = PatternBuffer<Point>(points.size());
        FvBool r;
        {
            const FailAllocation arm(k);
            r = RotatePoints(Point{3, 4}, 30.0, int32_t(points.size()), points.data(), out.data());
        }
        return Observe(r, out.data(), out.size());
    });
    FailEveryAllocationInTurn([&](long k) {
        double matrix[6];
        FillPattern(matrix, 6);
        FvBool r;
        {
            const FailAllocation arm(k);
            r = GetRotationTransMat(Point{0, 0}, Point{10, 0}, Point{0, 10}, matrix);
        }
        return Observe(r, matrix, 6);
    });
}

TEST(FailureInjection, IntersectionFreesEverythingAndWritesNothing) {
    std::vector<Point> ring;
    for (int i = 0; i < 400; ++i) ring.push_back({i < 200 ? i : 399 - i, i < 200 ? 0 : 10});
    const int injected = FailEveryAllocationInTurn([&](long k) {
        LineContourResult result;
        FillPattern(&result);
        FvBool r;
        {
            const FailAllocation arm(k);
            r = LineContourIntersection(ring.data(), int32_t(ring.size()), Point{-5, 0},
                                                 Point{300, 0}, 2, 0, &result);
        }
        return Observe(r, &result, 1);
    });
    EXPECT_GT(injected, 0);
}

}  // namespace
