// All nine exports from many threads at once: 16 threads make thousands of
// mixed calls on shared read-only inputs, each into outputs of its own, and
// every answer must equal the one the same call gave on a single thread.
// CI runs this under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "falvoret.h"
#include "support/call_record.hpp"
#include "support/pattern.hpp"

using namespace falvoret_test;

namespace {

// Scratch space of one thread: outputs are private, never shared.
struct Scratch {
    // A thread reuses this one buffer for its whole run, so it still holds the last call's output
    // when the next begins. A call must refill every point it records.
    std::vector<Point> points = std::vector<Point>(size_t{1} << 16);
};

using RebuildFn = FvBool (*)(const Point*, int32_t, Point*, int32_t*);

constexpr size_t kGuard = 64;  // points past the reported outline that must stay untouched

// Equal angles, rounded to whole coordinates; the start is not repeated at the end. Neighbours can
// coincide: with radius 300 and 2000 points about (500, 400), i = 8 gives a y offset of 7.54 and i
// = 9 gives 8.48, so both become (800, 408).
std::vector<Point> Ring(int cx, int cy, int radius, int count) {
    std::vector<Point> ring;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * 3.14159265358979 * i / count;
        ring.push_back(Point{cx + int(std::lround(radius * std::cos(a))),
                             cy + int(std::lround(radius * std::sin(a)))});
    }
    return ring;
}

// The shared, read-only inputs.
struct Inputs {
    // Calls keep references to these elements, so the vectors must be complete before MakeCalls
    // runs and must outlive the calls.
    std::vector<std::vector<Point>> shapes;
    std::vector<Point> ring = Ring(500, 400, 300, 2000);
    std::vector<Point> cloud;
    std::vector<std::vector<double>> matrices;

    Inputs() {
        shapes.push_back({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
        shapes.push_back({{50, 0}, {62, 36}, {31, 14}, {69, 14}, {38, 36}});          // star
        shapes.push_back({{-20, -10}, {20, 10}, {20, -10}, {-20, 10}});                // figure eight
        shapes.push_back({{0, 0}, {30, 0}, {30, 9}, {50, 9}, {50, 10}, {30, 10}, {30, 20},
                          {0, 20}});                                                    // thread
        shapes.push_back({{7, 7}});                                                     // one point
        shapes.push_back({{0, 0}, {90, 3}});                                            // a line
        shapes.push_back({{INT32_MIN, 0}, {INT32_MAX, 5}});                             // overflows
        shapes.push_back(Ring(-1000, 2000, 60, 40));
        // Large enough for OpenCV to split its filters over its worker pool.
        shapes.push_back(Ring(3000, 3000, 450, 90));
        uint32_t seed = 12345;
        // Unsigned arithmetic wraps, and the fixed seed gives the same inputs on every run. Moving
        // a draw changes everything drawn after it.
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        std::vector<Point> random;
        for (int i = 0; i < 120; ++i) random.push_back(Point{int(next() % 150), int(next() % 150)});
        shapes.push_back(random);
        for (int i = 0; i < 300; ++i) {
            // The cast comes before the subtraction: a remainder of 5 becomes -1995, where
            // unsigned arithmetic would wrap to a huge value.
            cloud.push_back(Point{int32_t(next() % 4001) - 2000, int32_t(next() % 4001) - 2000});
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        matrices = {{1, 0, 0.5, 0, 1, -0.5}, {0.5, -0.8, 10, 0.8, 0.5, -3}, {nan, 0, 0, 0, 1, 0},
                    {inf, 0, 0, 0, 1, 0},    {1e300, 1, 1, 1, 1e-300, 0},  {2, 0, 0, 0, 2, 0}};
    }
};

using Call = std::function<CallRecord(Scratch&)>;

// The returned call refers to `shape` without copying it. With `inPlace`, one buffer is both input
// and output; otherwise `fn` reads the shared shape directly, alongside other threads.
Call RebuildCall(RebuildFn fn, const std::vector<Point>& shape, bool inPlace) {
    return [fn, &shape, inPlace](Scratch& s) {
        // The outline of these shapes is far shorter than the scratch space;
        // fill the part an answer can reach.
        const size_t reach = 16384;
        FillPattern(s.points.data(), reach);
        const Point* input = shape.data();
        if (inPlace) {
            // The output will overwrite this input, so it has to be a private copy. It must follow
            // the fill, which would wipe it out.
            std::memcpy(s.points.data(), shape.data(), shape.size() * sizeof(Point));
            input = s.points.data();
        }
        int32_t outCount;
        // Known bytes make the record repeatable even if the call never writes the count, and let
        // that case be recognised below.
        FillPattern(&outCount);
        CallRecord a;
        a.result = fn(input, int32_t(shape.size()), s.points.data(), &outCount);
        AppendBytes(a.bytes, &outCount, 1);
        // An untouched or negative count is taken as no points; converting a negative one to
        // size_t would give a huge length.
        const size_t n = HoldsPattern(&outCount) ? 0 : size_t(std::max(outCount, 0));
        // A count of 100 records 164 points, so a stray write just past the outline enters the
        // comparison. The cap keeps out points that were not refilled and still hold leftovers of
        // earlier calls.
        AppendBytes(a.bytes, s.points.data(), std::min(n + kGuard, reach));
        return a;
    };
}

// A call's position in the returned vector is its identity, since expected answers are stored
// under the same index. There are 190: 70 on shapes, 54 on centers, 18 on matrices and 48 on
// lines.
std::vector<Call> MakeCalls(const Inputs& in) {
    std::vector<Call> calls;
    const RebuildFn rebuilds[] = {GetContourPointByPoint, GetContourWithLineAA,
                                  GetContourPointByPointEliminateSelfCross};
    for (const auto& shape : in.shapes) {
        calls.push_back([&shape](Scratch&) {
            int32_t area;
            FillPattern(&area);
            CallRecord a;
            a.result = ContourArea(shape.data(), int32_t(shape.size()), &area);
            AppendBytes(a.bytes, &area, 1);
            return a;
        });
        for (RebuildFn fn : rebuilds) {
            calls.push_back(RebuildCall(fn, shape, false));
            calls.push_back(RebuildCall(fn, shape, true));
        }
    }
    const Point centers[] = {{0, 0}, {10, -7}, {INT32_MIN, INT32_MAX}};
    for (const Point c : centers) {
        // Passing `c` itself gives an arm of zero length; the extreme values give differences that
        // do not fit in int32.
        for (const Point p : {Point{10, 0}, Point{-3, 4}, c, Point{INT32_MAX, 0}}) {
            calls.push_back([c, p](Scratch&) {
                double m[6];
                FillPattern(m, 6);
                CallRecord a;
                a.result = GetRotationTransMat(c, p, Point{p.y, p.x}, m);
                AppendBytes(a.bytes, m, 6);
                return a;
            });
            calls.push_back([c, p](Scratch&) {
                double angle;
                FillPattern(&angle);
                CallRecord a;
                a.result = AngleBetweenTwoLine(c, p, Point{7, 9}, &angle);
                AppendBytes(a.bytes, &angle, 1);
                return a;
            });
        }
        for (const double angle : {0.0, 30.0, -90.0, 1e9, std::nan("")}) {
            for (const bool inPlace : {false, true}) {
                calls.push_back([&in, c, angle, inPlace](Scratch& s) {
                    const size_t n = in.cloud.size();
                    FillPattern(s.points.data(), n + kGuard);
                    // The pattern covers 364 points and this copy the first 300, which leaves the
                    // last 64 as a guard.
                    if (inPlace) std::memcpy(s.points.data(), in.cloud.data(), n * sizeof(Point));
                    CallRecord a;
                    a.result = RotatePoints(c, angle, int32_t(n),
                                            inPlace ? s.points.data() : in.cloud.data(),
                                            s.points.data());
                    AppendBytes(a.bytes, s.points.data(), n + kGuard);
                    return a;
                });
            }
        }
    }
    for (const auto& matrix : in.matrices) {
        for (const int32_t count : {int32_t(in.cloud.size()), 0, -1}) {
            calls.push_back([&in, &matrix, count](Scratch& s) {
                FillPattern(s.points.data(), in.cloud.size() + kGuard);
                CallRecord a;
                a.result = RotateAndScalePoints(matrix.data(), count, in.cloud.data(), s.points.data());
                AppendBytes(a.bytes, s.points.data(), in.cloud.size() + kGuard);
                return a;
            });
        }
    }
    // The ring spans x 200 to 800 and y 100 to 700. In turn, the lines cross it twice, stop at its
    // center, start on its edge, shrink to one point, touch its rightmost point, and pass outside
    // it with a length beyond int32.
    const Point lines[][2] = {{{100, 400}, {900, 400}}, {{500, 50}, {500, 400}},
                              {{200, 400}, {210, 400}}, {{-5, -5}, {-5, -5}},
                              {{800, 400}, {800, 900}}, {{INT32_MIN, 0}, {INT32_MAX, 0}}};
    for (const auto& line : lines) {
        for (const int32_t tolerance : {0, 3, 40, -1}) {
            for (const FvBool extend : {FvBool(0), FvBool(2)}) {
                const Point start = line[0], end = line[1];
                calls.push_back([&in, start, end, tolerance, extend](Scratch&) {
                    LineContourResult r;
                    // The whole struct is recorded, so fields the call leaves unset need known
                    // bytes too.
                    FillPattern(&r);
                    CallRecord a;
                    a.result = LineContourIntersection(in.ring.data(), int32_t(in.ring.size()), start,
                                                       end, tolerance, extend, &r);
                    AppendBytes(a.bytes, &r, 1);
                    return a;
                });
            }
        }
    }
    return calls;
}

TEST(ThreadStress, EveryAnswerEqualsTheSingleThreadedOne) {
    const Inputs inputs;
    const std::vector<Call> calls = MakeCalls(inputs);
    std::vector<CallRecord> expected;
    {
        // These calls run in list order and the threads' calls in mixed order, so equality also
        // requires that no answer depend on leftover scratch contents.
        Scratch scratch;
        for (const Call& call : calls) expected.push_back(call(scratch));
    }

    constexpr int kThreads = 16;
    constexpr int kCallsPerThread = 1500;
    std::atomic<long> mismatches{0};
    std::mutex firstMutex;
    std::string first;
    std::mutex startMutex;
    std::condition_variable startSignal;
    bool go = false;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it; the rest is captured by reference
        // and must live until the joins.
        threads.emplace_back([&, t] {
            Scratch scratch;
            uint32_t state = 0x9e3779b9u * uint32_t(t + 1);
            {
                std::unique_lock<std::mutex> lock(startMutex);
                // The predicate covers a thread that arrives after the notification, and spurious
                // wakeups. The lock ends with this block; held longer, it would make the threads
                // run one after another.
                startSignal.wait(lock, [&] { return go; });
            }
            for (int i = 0; i < kCallsPerThread; ++i) {
                state = state * 1664525u + 1013904223u;
                // The multiplier and increment are odd, so the lowest bit of `state` just
                // alternates. Without the shift, an even number of calls would make even and odd
                // indices alternate too.
                const size_t which = (state >> 8) % calls.size();
                if (!(calls[which](scratch) == expected[which])) {
                    // fetch_add returns the old value, so a single thread sees 0 and writes
                    // `first`.
                    if (mismatches.fetch_add(1) == 0) {
                        std::lock_guard<std::mutex> lock(firstMutex);
                        first = "call #" + std::to_string(which) + " on thread " + std::to_string(t);
                    }
                }
            }
        });
    }
    {
        std::lock_guard<std::mutex> lock(startMutex);
        go = true;
    }
    startSignal.notify_all();
    // After the joins no thread can write `first`, so the message below reads it without the
    // mutex.
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(mismatches.load(), 0) << "first mismatch: " << first << " of " << calls.size()
                                    << " distinct calls";
}

}  // namespace
