// How much the batch pool gains over one thread on the same jobs: both runs
// are timed in each iteration, side by side, and their ratio is reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "batch.hpp"

using namespace falvoret_cli;

namespace {

std::vector<BatchJob> RebuildJobs(int count) {
    std::vector<BatchJob> jobs;
    for (int i = 0; i < count; ++i) {
        Job job;
        job.kind = JobKind::Rebuild;
        // Hand-trace-sized boxes, shifted so that no two jobs are alike.
        const int32_t x = i % 97, y = i % 89, side = 150 + i % 100;
        job.points = {{x, y}, {x + side, y + 7}, {x + side - 9, y + side}, {x + 3, y + side - 11}};
        jobs.push_back({i + 1, std::move(job)});
    }
    return jobs;
}

double Seconds(const std::vector<BatchJob>& jobs, unsigned threads) {
    const auto start = std::chrono::steady_clock::now();
    const BatchOutcome outcome = RunBatch(jobs, threads, false);
    benchmark::DoNotOptimize(outcome.text.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BatchPoolAgainstOneThread(benchmark::State& state) {
    const std::vector<BatchJob> jobs = RebuildJobs(static_cast<int>(state.range(0)));
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    double one = 0, pool = 0;
    for (auto _ : state) {
        const double a = Seconds(jobs, 1);
        const double b = Seconds(jobs, all);
        one += a;
        pool += b;
        state.SetIterationTime(a + b);
    }
    state.counters["threads"] = all;
    state.counters["one_thread_ms"] = 1e3 * one / static_cast<double>(state.iterations());
    state.counters["pool_ms"] = 1e3 * pool / static_cast<double>(state.iterations());
    state.counters["speedup"] = one / pool;
}
BENCHMARK(BM_BatchPoolAgainstOneThread)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
