// Outline rebuilding on huge boxes: the canvas strategy (canvases of the
// whole box) against the runs strategy, the runs strategy's growth per
// doubling of the box side, its peak memory, and the library's chosen strategy
// against the canvas strategy on small boxes. Each paired benchmark times its two
// sides alternately in one loop and prints a_ms, b_ms and their ratio a / b.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "boundary/point_primitives.hpp"
#include "falvoret.h"
#include "paired.hpp"
#include "raster/canvas/strategy.hpp"
#include "raster/rebuild.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/strategy.hpp"
#include "support/memory.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

// One hand-traced region: a wobbly ellipse of 400 points filling a box of
// `side` x about 0.9 `side`. The same shape at every side.
Trace WobblyEllipse(int side) {
    Rng rng(5);
    Trace t;
    const int n = 400;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double wobble = 1 + 0.01 * (Uniform(rng, -100, 100) / 100.0);
        t.push_back(Point{int(std::lround(side / 2.0 * (1 + wobble * std::cos(a)))),
                          int(std::lround(side / 2.0 * (1 + 0.9 * wobble * std::sin(a))))});
    }
    return t;
}

// About 256 separate regions on a 2000 x 2000 box.
const Trace& ManyPieces() {
    static const Trace t = SpeckGrid(16, 16, 125, 9);
    return t;
}

using Rebuild = std::function<void(const Trace&, const RebuildParameters&)>;

std::vector<Point>& OutBuffer() {
    static std::vector<Point> out(size_t(1) << 22);
    return out;
}

void OnCanvas(const Trace& t, const RebuildParameters& p) {
    int32_t n = 0;
    canvas::RebuildOuterContour(t.data(), int32_t(t.size()), OutBuffer().data(), &n, p);
    benchmark::DoNotOptimize(n);
}

void OnRuns(const Trace& t, const RebuildParameters& p) {
    int32_t n = 0;
    runs::RebuildOuterContour(t.data(), int32_t(t.size()), OutBuffer().data(), &n, p);
    benchmark::DoNotOptimize(n);
}

void Library(const Trace& t, const RebuildParameters& p) {
    int32_t n = 0;
    RebuildOuterContour(t.data(), int32_t(t.size()), OutBuffer().data(), &n, p);
    benchmark::DoNotOptimize(n);
}

const RebuildParameters* const kSettings[] = {&kPointByPointSettings, &kLineAASettings,
                                              &kEliminateSelfCrossSettings};
const char* const kSettingNames[] = {"point_by_point", "line_aa", "eliminate_self_cross"};

// 1. Canvas strategy (a) / runs (b) at a 20000 x 20000 box, range(0) picks the export.
void CanvasVsRuns20000(benchmark::State& state) {
    const Trace t = WobblyEllipse(20000);
    const RebuildParameters& p = *kSettings[state.range(0)];
    state.SetLabel(kSettingNames[state.range(0)]);
    TimePaired(state, [&] { OnCanvas(t, p); }, [&] { OnRuns(t, p); });
}
BENCHMARK(CanvasVsRuns20000)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

// 2. The runs strategy: box side 2s (a) against side s (b), for s = range(0).
void RunsDoubling(benchmark::State& state) {
    const int side = int(state.range(0));
    const Trace small = WobblyEllipse(side), large = WobblyEllipse(2 * side);
    const RebuildParameters& p = *kSettings[state.range(1)];
    state.SetLabel(std::string(kSettingNames[state.range(1)]) + " " + std::to_string(2 * side) +
                   " vs " + std::to_string(side));
    TimePaired(state, [&] { OnRuns(large, p); }, [&] { OnRuns(small, p); });
}
BENCHMARK(RunsDoubling)
    ->ArgsProduct({{10000, 20000, 40000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// 3. Peak memory of one rebuild on the runs above the resident memory
// before it, at box side range(0) (the peak is reset first).
void RunsPeakMemory(benchmark::State& state) {
    const Trace t = WobblyEllipse(int(state.range(0)));
    const RebuildParameters& p = *kSettings[state.range(1)];
    state.SetLabel(kSettingNames[state.range(1)]);
    long peak = 0;
    OutBuffer();  // the output buffer is the caller's, not the rebuild's
    for (auto _ : state) {
        const long before = ResetPeakResidentKb();
        OnRuns(t, p);
        peak = std::max(peak, StatusKb("VmHWM:") - before);
    }
    state.counters["peak_MB_over_baseline"] = double(peak) / 1024.0;
}
BENCHMARK(RunsPeakMemory)->ArgsProduct({{40000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(3);

// 4. A 100000 x 100000 box, answered: time and outline length.
void Runs100000(benchmark::State& state) {
    const Trace t = WobblyEllipse(100000);
    const RebuildParameters& p = *kSettings[state.range(0)];
    state.SetLabel(kSettingNames[state.range(0)]);
    int32_t n = 0;
    for (auto _ : state) {
        n = 0;
        RebuildOuterContour(t.data(), int32_t(t.size()), OutBuffer().data(), &n, p);
    }
    state.counters["outline_points"] = n;
}
BENCHMARK(Runs100000)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

// 5. Small boxes: canvas strategy (a) / the library's chosen strategy (b).
void CanvasVsChosen(benchmark::State& state, const Trace& t) {
    const RebuildParameters& p = *kSettings[state.range(0)];
    state.SetLabel(kSettingNames[state.range(0)]);
    TimePaired(state, [&] { OnCanvas(t, p); }, [&] { Library(t, p); });
}
const Trace& OneRegion2000() {
    static const Trace t = WobblyEllipse(2000);
    return t;
}
BENCHMARK_CAPTURE(CanvasVsChosen, one_region_2000, OneRegion2000())
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CanvasVsChosen, many_pieces_2000, ManyPieces())
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

// 6. The crossover: canvas strategy (a) / runs (b) on small boxes, with the
// box's area per trace step (the quantity the library's choice compares)
// and the strategy it chooses (1: the runs).
void Crossover(benchmark::State& state, const Trace& t) {
    const RebuildParameters& p = *kSettings[state.range(0)];
    state.SetLabel(kSettingNames[state.range(0)]);
    TimePaired(state, [&] { OnCanvas(t, p); }, [&] { OnRuns(t, p); });
    const BoundingBox box = GetPointsBoundingBox(t.data(), int32_t(t.size()));
    const double area = double(box.maxX - box.minX + 1 + 2 * p.margin) * double(box.maxY - box.minY + 1 + 2 * p.margin);
    const double steps = double(TraceSteps(t.data(), int32_t(t.size()))) +
                         double(box.maxY - box.minY + 1 + 2 * p.margin);
    state.counters["area_per_step"] = area / steps;
    state.counters["runs_chosen"] = runs::PreferredRoute(t.data(), int32_t(t.size()), p) != Route::Canvas;
}
const Trace& Ellipse(int side) {
    static std::map<int, Trace> cache;
    auto it = cache.find(side);
    if (it == cache.end()) it = cache.emplace(side, WobblyEllipse(side)).first;
    return it->second;
}
BENCHMARK_CAPTURE(Crossover, ellipse_60, Ellipse(60))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, ellipse_100, Ellipse(100))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, ellipse_200, Ellipse(200))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, ellipse_400, Ellipse(400))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, ellipse_1000, Ellipse(1000))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, ellipse_2000, Ellipse(2000))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, ellipse_4000, Ellipse(4000))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, ellipse_8000, Ellipse(8000))->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crossover, many_pieces_2000, ManyPieces())->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
