// The pixel area of a filled polygon: the row-by-row count against drawing
// on a canvas and counting it, side by side in one run, how the filled
// drawing's cost grows with a scribble's size, combs and stars of many
// sides, and the tallest sliver. Sections 4 allocate canvases of up to
// 2 GB: run one copy at a time.
//
// Each Paired benchmark times its two sides alternately in one loop and
// prints a_ms, b_ms and their ratio a / b (paired.hpp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "paired.hpp"
#include "raster/canvas/canvas.hpp"
#include "raster/frame.hpp"
#include "raster/scan_line_area.hpp"
#include "support/memory.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

// A 200-point wobbly circle filling a side x side box, as a hand trace of a
// large region looks.
const Trace& Circle(int side) {
    static std::map<int, Trace> cache;
    auto it = cache.find(side);
    if (it == cache.end()) {
        Rng rng{uint32_t(side)};
        it = cache.emplace(side, WobblyLoop(rng, side / 2, side / 2, side / 2 - side / 40, 200, 0.02))
                 .first;
    }
    return it->second;
}

// What ContourArea did before: draw on a zeroed canvas of the box, count.
int64_t CanvasArea(const Trace& t) {
    const int32_t n = int32_t(t.size());
    const Frame frame = FrameAround(GetPointsBoundingBox(t.data(), n), 0);
    const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(t.data(), n, frame)};
    cv::Mat canvas = canvas::MakeCanvas(frame);
    cv::drawContours(canvas, polygon, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    return canvas::CountNonZeroWide(canvas);
}

int64_t ScanLines(const Trace& t) {
    return ScanLineArea(t.data(), t.size(), std::numeric_limits<int64_t>::max());
}

template <class A, class B>
void Paired(benchmark::State& state, A a, B b) {
    TimePaired(state, a, b);
}

auto CanvasFn(int side) {
    return [side] { benchmark::DoNotOptimize(CanvasArea(Circle(side))); };
}
auto ScanFn(int side) {
    return [side] { benchmark::DoNotOptimize(ScanLines(Circle(side))); };
}

// The peak resident memory one scan-line count adds to the process: the
// kernel's high-water mark is reset to the current size first.
void PeakGrowth(benchmark::State& state) {
    const int side = int(state.range(0));
    const Trace& t = Circle(side);
    long growth = 0;
    for (auto _ : state) {
        const long before = ResetPeakResidentKb();
        benchmark::DoNotOptimize(ScanLines(t));
        growth = std::max(growth, StatusKb("VmHWM:") - before);
    }
    state.counters["peak_growth_kB"] = double(growth);
}

// The filled drawing's cost with the scribble's size: ContourArea's count
// and GetContourPointByPoint, whose trace is OpenCV's filled drawing.
void ScribbleArea(benchmark::State& state) {
    const Trace t = Scribble(int(state.range(0)), 2000);
    for (auto _ : state) {
        int32_t area = 0;
        benchmark::DoNotOptimize(ContourArea(t.data(), int32_t(t.size()), &area));
    }
    state.counters["points"] = double(t.size());
}
void ScribbleScanLines(benchmark::State& state) {
    const Trace t = Scribble(int(state.range(0)), 2000);
    for (auto _ : state) benchmark::DoNotOptimize(ScanLines(t));
    state.counters["points"] = double(t.size());
}
void ScribbleRebuild(benchmark::State& state) {
    const Trace t = Scribble(int(state.range(0)), 2000);
    std::vector<Point> out(size_t(1) << 24);
    for (auto _ : state) {
        int32_t n = 0;
        benchmark::DoNotOptimize(GetContourPointByPoint(t.data(), int32_t(t.size()), out.data(), &n));
    }
    state.counters["points"] = double(t.size());
}

// A canvas fill (a) against the row count (b) on one polygon.
void CanvasVsScan(benchmark::State& state, Trace (*make)(int, int, int), int a, int b, int c) {
    const Trace t = make(a, b, c);
    Paired(state, [&] { benchmark::DoNotOptimize(CanvasArea(t)); },
           [&] { benchmark::DoNotOptimize(ScanLines(t)); });
}
Trace CombOf(int teeth, int width, int height) { return RegularComb(teeth, width, height); }
Trace StarOf(int spikes, int side, int) { return RegularStar(spikes, side); }

// A sliver 2^31 - 1 rows tall (no canvas can hold it): the row count alone,
// its rows counted a band of two sides at a time.
void TallSliver(benchmark::State& state) {
    const Trace t{{0, 0}, {3, INT32_MAX - 1}, {5, INT32_MAX - 1}, {1, 0}};
    int64_t area = 0;
    for (auto _ : state) benchmark::DoNotOptimize(area = ScanLines(t));
    state.counters["area"] = double(area);
}

// 0. Peak memory first, before any canvas has grown the heap.
BENCHMARK(PeakGrowth)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

// 1. ContourArea: canvas count (a) against the scan-line count (b).
BENCHMARK_CAPTURE(Paired, 1_area_500_canvas_vs_scan, CanvasFn(500), ScanFn(500))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Paired, 1_area_8000_canvas_vs_scan, CanvasFn(8000), ScanFn(8000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, 1_area_20000_canvas_vs_scan, CanvasFn(20000), ScanFn(20000))
    ->Unit(benchmark::kMillisecond);

// 2. Scan-line growth with the box: 40000 (a) against 20000 (b).
BENCHMARK_CAPTURE(Paired, 2_scan_40000_vs_20000, ScanFn(40000), ScanFn(20000))
    ->Unit(benchmark::kMillisecond);

// 3. Scribbles over a 2000 x 2000 box: the cost follows the crossings.
BENCHMARK(ScribbleArea)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScribbleScanLines)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScribbleRebuild)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 4. Combs and stars, many sides over every row: canvas fill (a) against
// the row count (b).
BENCHMARK_CAPTURE(CanvasVsScan, 4_comb_4000_over_17000, CombOf, 4000, 17000, 17000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CanvasVsScan, 4_comb_12000_over_36000x40000, CombOf, 12000, 36000, 40000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CanvasVsScan, 4_star_5000_over_46000, StarOf, 5000, 46000, 0)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// 5. The tallest sliver counted.
BENCHMARK(TallSliver)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
