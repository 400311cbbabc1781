// The rebuild on families of traces: the library's own choice against each
// of its two strategies forced (the canvas strategy on the whole frame, and
// the runs strategy), timed in turn within each iteration so that all
// three see the same machine load, in each of the six orders (up to three
// times on short rows), the fastest of each kept. Each row prints lib_ms,
// canvas_ms, runs_ms, lib_best (library / the faster strategy),
// canvas_runs (canvas / runs) and each strategy's peak memory growth in
// MiB (its first call, the kernel's high-water mark reset before it), with
// the box's pixels, its rows and the trace's steps.
//
//   families_bench --benchmark_filter=speck    # one family
//
// The boxes stay below about 1.3 GB of canvas: run one copy at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "boundary/point_primitives.hpp"
#include "falvoret.h"
#include "raster/canvas/strategy.hpp"
#include "raster/frame.hpp"
#include "raster/rebuild.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/strategy.hpp"
#include "support/memory.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

// Room for the outline of `t`, as a host sizes it from the header.
std::vector<Point>& OutBuffer(const Trace& t, const RebuildParameters& p) {
    static std::vector<Point> out;
    const size_t room = size_t(FalvoretRebuildOutlineBound(t.data(), int32_t(t.size()), p.margin));
    if (out.size() < room) out.resize(room);
    return out;
}

using Strategy = void (*)(const Point*, int32_t, Point*, int32_t*, const RebuildParameters&);

const Strategy kLibrary = RebuildOuterContour;
const Strategy kCanvas = canvas::RebuildOuterContour;
// The runs strategy with its store chosen, as the build without canvases calls it.
const Strategy kRuns = [](const Point* p, int32_t n, Point* out, int32_t* outCount, const RebuildParameters& s) {
    runs::RebuildOuterContour(p, n, out, outCount, s);
};

// Seconds of one call, and the peak memory it added when `peakMiB` is given.
double Run(Strategy s, const Trace& t, const RebuildParameters& p, double* peakMiB = nullptr) {
    Point* out = OutBuffer(t, p).data();
    long before = 0;
    if (peakMiB != nullptr) before = ResetPeakResidentKb();
    int32_t n = -1;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        s(t.data(), int32_t(t.size()), out, &n, p);
    } catch (const RasterRefused&) {
        return 1e300;  // no room for that strategy: it cannot answer
    }
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(n);
    if (peakMiB != nullptr) *peakMiB = double(StatusKb("VmHWM:") - before) / 1024.0;
    return std::chrono::duration<double>(t1 - t0).count();
}

void Family(benchmark::State& state, const Trace& t, const RebuildParameters* p) {
    const double never = 1e300;
    double lib = never, canvas = never, runs = never, canvasMiB = 0, runsMiB = 0;
    bool first = true;
    for (auto _ : state) {
        // Each strategy's memory on the first pass; then rounds in each of
        // the six orders, so that each strategy follows each other one
        // equally often (a call right after one of the same path finds the
        // allocator's pages warm: with a fixed turn the library, when it
        // takes the canvas, would always come after the runs), each
        // strategy's fastest kept (the machine is shared: the fastest is
        // the least disturbed).
        if (first) {
            canvas = Run(kCanvas, t, *p, &canvasMiB);
            runs = Run(kRuns, t, *p, &runsMiB);
            first = false;
        }
        const Strategy strategies[3] = {kLibrary, kCanvas, kRuns};
        double* best[3] = {&lib, &canvas, &runs};
        static const int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
        // Short rows go through the orders up to three times: a few ms swing
        // by a fifth with the machine's load.
        const int passes = int(std::clamp(0.1 / std::max(canvas, runs), 1.0, 3.0));
        for (int round = 0; round < 6 * passes; ++round) {
            for (const int s : kOrders[round % 6]) {
                *best[s] = std::min(*best[s], Run(strategies[s], t, *p));
            }
        }
    }
    state.counters["lib_ms"] = 1e3 * lib;
    state.counters["canvas_ms"] = 1e3 * canvas;
    state.counters["runs_ms"] = 1e3 * runs;
    state.counters["lib_best"] = lib / std::min(canvas, runs);
    state.counters["canvas_runs"] = canvas / runs;
    state.counters["canvas_MiB"] = canvasMiB;
    state.counters["runs_MiB"] = runsMiB;
    state.counters["points"] = double(t.size());
    // What a choice may go by: the box, the trace's steps, the rows.
    const BoundingBox box = GetPointsBoundingBox(t.data(), int32_t(t.size()));
    const double width = double(int64_t{box.maxX} - box.minX + 1 + 2 * p->margin);
    const double height = double(int64_t{box.maxY} - box.minY + 1 + 2 * p->margin);
    state.counters["box_px"] = width * height;
    state.counters["rows"] = height;
    state.counters["steps"] = double(TraceSteps(t.data(), int32_t(t.size())));
}

// --- Families --------------------------------------------------------------

// A detailed region of radius 60 with a thread out to a point `reach` away.
Trace DetailAndThreadTrace(int reach) {
    Rng rng{uint32_t(reach)};
    Trace t = WobblyLoop(rng, 0, 0, 60, 300, 0.1);
    t.insert(t.begin() + 1, {Point{reach, reach / 2}, Point{reach + 1, reach / 2}, t[0]});
    return t;
}

// A grid of rings (a loop, and a smaller one inside it walked the other
// way, so that the fill leaves a hole), `pitch` apart on a spine.
Trace RingGrid(int rows, int cols, int pitch, int radius) {
    Rng rng(11);
    Trace t;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int col = r % 2 == 0 ? c : cols - 1 - c;
            const Point centre{pitch / 2 + col * pitch, pitch / 2 + r * pitch};
            Trace outer = WobblyLoop(rng, centre.x, centre.y, radius, 24, 0.1);
            Trace inner = WobblyLoop(rng, centre.x, centre.y, radius / 2, 16, 0.1);
            std::reverse(inner.begin(), inner.end());
            t.push_back(centre);
            t.insert(t.end(), outer.begin(), outer.end());
            t.push_back(outer.front());
            t.insert(t.end(), inner.begin(), inner.end());
            t.push_back(inner.front());
            t.push_back(outer.front());
            t.push_back(centre);
        }
    }
    return t;
}

// A hand trace of a large region: n points around a loop, each within a
// couple of pixels of a smooth outline.
Trace HandLoop(int n, int side) {
    Rng rng{uint32_t(n) ^ uint32_t(side)};
    const int radius = side / 2 - side / 40;
    return WobblyLoop(rng, side / 2, side / 2, radius, n, 2.0 / radius);
}

Trace Sliver(int length, int thickness, bool tall) {
    Trace t{{0, 0}, {length, length / 500}, {length, length / 500 + thickness}, {0, thickness}};
    if (tall) {
        for (Point& p : t) std::swap(p.x, p.y);
    }
    return t;
}

// A wobbly ellipse of 200 points whose box holds `perStep` pixels per
// trace step: the band around the strategies' crossover.
Trace CrossoverLoop(int perStep) {
    // Box 4 r^2 over about 2 pi r steps (plus the rows): r = perStep * pi / 2.
    const int r = int(perStep * M_PI / 2);
    Rng rng{uint32_t(perStep)};
    return WobblyLoop(rng, r, r, r, 200, 0.02);
}

struct Case {
    std::string name;
    std::function<Trace()> make;
    const RebuildParameters* settings;
};

std::vector<Case> Cases() {
    const RebuildParameters* filled = &kPointByPointSettings;
    const RebuildParameters* outline = &kLineAASettings;
    std::vector<Case> cases;
    const auto add = [&](std::string name, std::function<Trace()> make, bool withOutline = false) {
        cases.push_back({name + "/filled", make, filled});
        if (withOutline) cases.push_back({name + "/outline", make, outline});
    };
    for (const int pitch : {40, 100, 200, 300, 600, 1500}) {
        add("specks16x16/pitch" + std::to_string(pitch), [=] { return SpeckGrid(16, 16, pitch, 8); }, true);
    }
    for (const int pitch : {300, 600}) {
        add("rings8x8/pitch" + std::to_string(pitch), [=] { return RingGrid(8, 8, pitch, 60); }, true);
    }
    for (const int n : {12, 100, 1000, 10000, 30000}) {
        add("scribble2000/" + std::to_string(n), [=] { return Scribble(n, 2000); }, true);
    }
    add("scribble12/box3000", [] { return Scribble(12, 3000); }, true);
    add("scribble300/box18000", [] { return Scribble(300, 18000); }, true);
    add("comb/500x3000", [] { return RegularComb(500, 3000, 3000); }, true);
    add("comb/2000x8000", [] { return RegularComb(2000, 8000, 8000); }, true);
    add("star/500x3000", [] { return RegularStar(500, 3000); }, true);
    add("star/2000x10000", [] { return RegularStar(2000, 10000); }, true);
    for (const int reach : {1000, 5000, 20000}) {
        add("detail_thread/" + std::to_string(reach), [=] { return DetailAndThreadTrace(reach); }, true);
    }
    add("hand_loop/1e3@2000", [] { return HandLoop(1000, 2000); }, true);
    add("hand_loop/1e4@5000", [] { return HandLoop(10000, 5000); }, true);
    add("hand_loop/1e5@20000", [] { return HandLoop(100000, 20000); }, true);
    add("hand_loop/1e6@20000", [] { return HandLoop(1000000, 20000); }, true);
    add("sliver/tall_3x200000", [] { return Sliver(200000, 3, true); }, true);
    add("sliver/wide_3x200000", [] { return Sliver(200000, 3, false); }, true);
    for (const int perStep : {300, 500, 700, 768, 850, 1000, 1500}) {
        add("crossover/" + std::to_string(perStep), [=] { return CrossoverLoop(perStep); }, true);
    }
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    // Traces are made once, when their row runs.
    static std::vector<Case> cases = Cases();
    static std::vector<Trace> traces(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        benchmark::RegisterBenchmark(cases[i].name.c_str(),
                                     [i](benchmark::State& state) {
                                         if (traces[i].empty()) traces[i] = cases[i].make();
                                         Family(state, traces[i], cases[i].settings);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
