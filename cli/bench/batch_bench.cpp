// How much the batch pool gains over one thread on the same jobs: both runs
// are timed in each iteration, side by side, and their ratio is reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "batch.hpp"

using namespace falvoret_cli;

namespace {

// Hand-trace-sized boxes, shifted so that no two jobs are alike.
std::string RebuildLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The three remainders repeat together only after 97 * 89 * 100 = 863300 jobs, so 2000
        // jobs stay distinct. Job 0 has the corners (0,0), (150,7), (141,150) and (3,139).
        const int x = i % 97, y = i % 89, side = 150 + i % 100;
        text += "{\"job\": \"rebuild\", \"points\": [[" + std::to_string(x) + "," + std::to_string(y) + "],[" +
                std::to_string(x + side) + "," + std::to_string(y + 7) + "],[" + std::to_string(x + side - 9) +
                "," + std::to_string(y + side) + "],[" + std::to_string(x + 3) + "," +
                std::to_string(y + side - 11) + "]]}\n";
    }
    return text;
}

// Keeps the length of the answers and drops their text, so neither run is timed on storing or
// printing them.
class CountingSink : public AnswerSink {
public:
    void Write(const std::string& line) override { bytes += line.size(); }
    void Flush() override {}
    std::size_t bytes = 0;
};

double Seconds(const std::string& lines, unsigned threads) {
    ByteSource input(lines, "bench", 1, 0);
    CountingSink sink;
    BatchSettings settings;
    settings.threads = threads;
    const auto start = std::chrono::steady_clock::now();
    StreamBatch(input, sink, settings);
    benchmark::DoNotOptimize(sink.bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BatchPoolAgainstOneThread(benchmark::State& state) {
    const std::string lines = RebuildLines(static_cast<int>(state.range(0)));
    // hardware_concurrency may return 0 when the count is unknown; the pool then gets one thread
    // and the speedup comes out near 1.
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    double one = 0, pool = 0;
    for (auto _ : state) {
        const double a = Seconds(lines, 1);
        const double b = Seconds(lines, all);
        one += a;
        pool += b;
        // UseManualTime needs a time set in each iteration. This one is the sum of both runs; the
        // counters below tell them apart.
        state.SetIterationTime(a + b);
    }
    state.counters["threads"] = all;
    state.counters["one_thread_ms"] = 1e3 * one / static_cast<double>(state.iterations());
    state.counters["pool_ms"] = 1e3 * pool / static_cast<double>(state.iterations());
    // A ratio of summed times, above 1 when the pool is faster: 3 s against 1 s gives 3.
    state.counters["speedup"] = one / pool;
}
BENCHMARK(BM_BatchPoolAgainstOneThread)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
