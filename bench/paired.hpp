// Two ways of doing one job, timed side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Runs `a` and `b` alternately, timing each, so that both see the same
// machine load; reports their times (a_ms, b_ms) and the ratio a / b.
template <class A, class B>
void TimePaired(benchmark::State& state, A a, B b) {
    using Clock = std::chrono::steady_clock;
    Clock::duration ta{}, tb{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        a();
        const auto t1 = Clock::now();
        b();
        ta += t1 - t0;
        tb += Clock::now() - t1;
    }
    const double n = double(state.iterations());
    state.counters["a_ms"] = std::chrono::duration<double, std::milli>(ta).count() / n;
    state.counters["b_ms"] = std::chrono::duration<double, std::milli>(tb).count() / n;
    state.counters["ratio"] = double(ta.count()) / double(tb.count());
}
