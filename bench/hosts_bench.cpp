// What falvoret.hpp's self-sized rebuild costs over a host that sizes and
// keeps its own buffer: the bound, the reserved block and the copy of the
// outline, against the bare export, side by side for small to large traces.
// The ratio (header_over_own in the table) is computed from the times of
// this one run, both ways timed in turn within each iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "falvoret.hpp"

namespace {

// A hand-trace-like blob of the given size: a wobbly closed loop.
std::vector<Point> Blob(int side) {
    std::vector<Point> trace;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 64; ++i) {
        const double t = 2 * pi * i / 64;
        const double r = 0.5 * side * (0.8 + 0.2 * std::sin(5 * t));
        trace.push_back({int32_t(side / 2 + r * std::cos(t)), int32_t(side / 2 + r * std::sin(t))});
    }
    return trace;
}

// Both ways in turn within each iteration, so that a busy machine slows
// both alike; the ratio comes from the two sums of this one run.
void HeaderAgainstOwnBuffer(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<Point> trace = Blob(int(state.range(0)));
    std::vector<Point> buffer(*falvoret::RebuildBound(trace, falvoret::kPointByPointMargin));
    Clock::duration header{}, own{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto outline = falvoret::GetContourPointByPoint(trace);
        benchmark::DoNotOptimize(outline);
        const auto t1 = Clock::now();
        int32_t count = 0;
        benchmark::DoNotOptimize(
            ::GetContourPointByPoint(trace.data(), int32_t(trace.size()), buffer.data(), &count));
        benchmark::DoNotOptimize(count);
        const auto t2 = Clock::now();
        header += t1 - t0;
        own += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["header_us"] = std::chrono::duration<double, std::micro>(header).count() / n;
    state.counters["own_buffer_us"] = std::chrono::duration<double, std::micro>(own).count() / n;
    state.counters["header_over_own"] = double(header.count()) / double(own.count());
}

BENCHMARK(HeaderAgainstOwnBuffer)->Arg(40)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
