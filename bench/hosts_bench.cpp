// What falvoret.hpp's self-sized rebuild costs over a host that sizes and
// keeps its own buffer: the bound, the reserved block and the copy of the
// outline, against the bare export, side by side for small to large traces.
// The ratios are computed from the times of this one run and printed after
// the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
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

void HeaderRebuild(benchmark::State& state) {
    const std::vector<Point> trace = Blob(int(state.range(0)));
    for (auto _ : state) {
        auto outline = falvoret::GetContourPointByPoint(trace);
        benchmark::DoNotOptimize(outline);
    }
}

void DirectRebuild(benchmark::State& state) {
    const std::vector<Point> trace = Blob(int(state.range(0)));
    std::vector<Point> buffer(*falvoret::RebuildBound(trace, falvoret::kPointByPointMargin));
    for (auto _ : state) {
        int32_t count = 0;
        benchmark::DoNotOptimize(
            ::GetContourPointByPoint(trace.data(), int32_t(trace.size()), buffer.data(), &count));
        benchmark::DoNotOptimize(count);
    }
}

BENCHMARK(HeaderRebuild)->Arg(40)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectRebuild)->Arg(40)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                seconds_[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios from this run (header / own buffer):\n");
        for (const char* size : {"40", "300", "2000"}) {
            const auto header = seconds_.find(std::string("HeaderRebuild/") + size);
            const auto direct = seconds_.find(std::string("DirectRebuild/") + size);
            if (header == seconds_.end() || direct == seconds_.end()) continue;
            std::printf("  blob %5s px: %.3f\n", size, header->second / direct->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
