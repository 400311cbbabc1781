// Which holes a rebuilt outline still holds: the lookup in the outline's
// runs against the plain rule (every vertex against every side), side by
// side, and the lookup against itself on twice the outline and holes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../../bench/paired.hpp"
#include "../tests/support/inside_or_on_reference.hpp"
#include "geojson_holes.hpp"

using namespace falvoret_cli;

namespace {

// A wavy closed curve of radius about `radius` around (0, 0), through
// `corners` corners.
std::vector<Point> Wavy(double radius, int corners) {
    std::vector<Point> ring;
    for (int i = 0; i < corners; ++i) {
        const double t = 2 * M_PI * i / corners;
        const double r = radius * (1 + 0.08 * std::sin(7 * t));
        ring.push_back({static_cast<std::int32_t>(std::lround(r * std::cos(t))),
                        static_cast<std::int32_t>(std::lround(r * std::sin(t)))});
    }
    return ring;
}

// An outline of one-pixel steps of about `steps` points, and one hole well
// inside it of `vertices` vertices, one a row where it can.
struct Feature {
    std::vector<Point> outline;
    std::vector<std::vector<Point>> holes;
};

Feature Make(std::int64_t steps, std::int64_t vertices) {
    Feature f;
    const double radius = static_cast<double>(steps) / 5.4;  // about 5.4 radii of steps around
    f.outline = reference::StepsThrough(Wavy(radius, 720));
    f.holes.push_back(Wavy(radius / 2, static_cast<int>(vertices)));
    return f;
}

void BM_HeldHolesAgainstPlainRule(benchmark::State& state) {
    const Feature f = Make(state.range(0), state.range(1));
    std::vector<bool> plain, fast;
    TimePaired(
        state, [&] { plain = reference::HolesInsideOrOn(f.outline, f.holes); },
        [&] { fast = HolesInsideOrOn(f.outline, f.holes); });
    if (plain != fast || !fast[0]) state.SkipWithError("the answers differ");
    state.counters["outline"] = static_cast<double>(f.outline.size());
}
BENCHMARK(BM_HeldHolesAgainstPlainRule)
    ->Args({10000, 1000})
    ->Args({10000, 10000})
    ->Args({100000, 10000})
    ->Unit(benchmark::kMillisecond);

// a: twice the outline's steps and the hole's vertices; b: once. About 2
// when the time grows with their sum, 4 when with their product.
void BM_HeldHolesPerDoubling(benchmark::State& state) {
    const Feature once = Make(state.range(0), state.range(1));
    const Feature twice = Make(2 * state.range(0), 2 * state.range(1));
    TimePaired(
        state, [&] { benchmark::DoNotOptimize(HolesInsideOrOn(twice.outline, twice.holes)); },
        [&] { benchmark::DoNotOptimize(HolesInsideOrOn(once.outline, once.holes)); });
}
BENCHMARK(BM_HeldHolesPerDoubling)->Args({100000, 10000})->Args({100000, 100000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
