// Outline rebuilding: box-bounded scoring against full-canvas scoring, and
// the whole export against the steps it cannot avoid. Each benchmark times
// its two sides alternately in one loop and prints a_ms, b_ms and their
// ratio a / b.
#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "paired.hpp"
#include "raster/canvas/canvas.hpp"
#include "raster/canvas/follow.hpp"
#include "raster/canvas/score.hpp"
#include "raster/canvas/strategy.hpp"
#include "raster/canvas/vote.hpp"
#include "raster/pipeline.hpp"
#include "raster/rebuild_parameters.hpp"
#include "support/rebuild_reference.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

// 16 x 16 specks on a 2000 x 2000 box: 256 regions after the median.
const Trace& ManyPieces() {
    static const Trace t = SpeckGrid(16, 16, 125, 9);
    return t;
}

// 80 x 80 specks on a 1930 x 1930 box: 6400 regions.
const Trace& ThousandsOfPieces() {
    static const Trace t = SpeckGrid(80, 80, 24, 5);
    return t;
}

// One wobbly hand-traced region filling a 2000 x 2000 box.
const Trace& OneRegion() {
    static const Trace t = [] {
        Rng rng(11);
        return WobblyLoop(rng, 1000, 1000, 950, 400, 0.04);
    }();
    return t;
}

// The canvas strategy's contours of each trace, and the canvas they were
// found on, made once.
struct Traced {
    FoundContours found;
    cv::Mat working;
};

Traced& Traced_(const Trace& t, const RebuildParameters& p) {
    static std::map<std::pair<const Trace*, int>, Traced> cache;
    const auto key = std::make_pair(&t, p.margin);
    auto it = cache.find(key);
    if (it == cache.end()) {
        Traced traced;
        traced.found = canvas::FindContours(t.data(), int32_t(t.size()), p, &traced.working);
        it = cache.emplace(key, std::move(traced)).first;
    }
    return it->second;
}

FoundContours& Found(const Trace& t, const RebuildParameters& p) { return Traced_(t, p).found; }

long FullCanvasChoice(const FoundContours& found, const RebuildParameters& p) {
    std::vector<int> scores;
    for (size_t j = 0; j < found.contours.size(); ++j) {
        scores.push_back(FullCanvasScore(found.contours, j, found.frame, p));
    }
    return ReferenceChoice(scores, p.selectionRule);
}

std::vector<Point>& OutBuffer() {
    static std::vector<Point> out(size_t(1) << 22);
    return out;
}

using Export = FvBool (*)(const Point*, int32_t, Point*, int32_t*);

const RebuildParameters& kPbp = kPointByPointSettings;
const RebuildParameters& kAA = kLineAASettings;

// Both sides timed in turn (paired.hpp), and the number of regions.
template <class A, class B>
void Paired(benchmark::State& state, A a, B b, const Trace& t) {
    TimePaired(state, a, b);
    state.counters["regions"] = double(Found(t, kPbp).contours.size());
}

auto ChooseFn(const Trace& t, const RebuildParameters& p) {
    return [&t, &p] {
        const FoundContours& found = Found(t, p);
        canvas::Scorer scorer(found, p.score);
        benchmark::DoNotOptimize(ChooseContour(found, p, scorer));
    };
}
auto BoundedFn(const Trace& t, const RebuildParameters& p) {
    return [&t, &p] {
        Traced& traced = Traced_(t, p);
        canvas::Scorer scorer(traced.found, p.score, traced.working);
        for (size_t j = 0; j < traced.found.contours.size(); ++j) benchmark::DoNotOptimize(scorer.ScoreOf(j));
    };
}
auto FullFn(const Trace& t, const RebuildParameters& p) {
    return [&t, &p] { benchmark::DoNotOptimize(FullCanvasChoice(Found(t, p), p)); };
}
auto ExportFn(const Trace& t, Export call) {
    return [&t, call] {
        int32_t n = 0;
        benchmark::DoNotOptimize(call(t.data(), int32_t(t.size()), OutBuffer().data(), &n));
    };
}
auto ExportFullFn(const Trace& t, const RebuildParameters& p) {
    return [&t, &p] {
        const FoundContours found = canvas::FindContours(t.data(), int32_t(t.size()), p);
        benchmark::DoNotOptimize(FullCanvasChoice(found, p));
    };
}
// The canvas strategy's own steps alone: zeroing, drawing, the cut (vote or
// threshold) and the outer-border scan, with no choosing or scoring.
auto FloorFn(const Trace& t, const RebuildParameters& p) {
    return [&t, &p] {
        const int32_t n = int32_t(t.size());
        const Frame frame = FrameAround(GetPointsBoundingBox(t.data(), n), p.margin);
        const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(t.data(), n, frame)};
        cv::Mat bordered = canvas::MakeCanvas(Frame{0, 0, frame.width + 2, frame.height + 2});
        cv::Mat canvas = bordered(cv::Rect(1, 1, frame.width, frame.height));
        cv::drawContours(canvas, polygon, 0, cv::Scalar(255), p.trace.thickness, p.trace.lineType);
        if (p.medianAperture != 0) {
            canvas::VoteFiveOfNine(canvas);
        } else {
            canvas::Threshold(canvas);
        }
        benchmark::DoNotOptimize(canvas::FollowOuterBorders(bordered).data());
    };
}

// 1. Many pieces: full-canvas scoring (a) against the exports' choice (b).
BENCHMARK_CAPTURE(Paired, 1_many_pieces_full_vs_choice, FullFn(ManyPieces(), kPbp),
                  ChooseFn(ManyPieces(), kPbp), ManyPieces())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, 1_many_pieces_export_full_vs_export, ExportFullFn(ManyPieces(), kPbp),
                  ExportFn(ManyPieces(), GetContourPointByPoint), ManyPieces())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, 1_thousands_of_pieces_full_vs_choice, FullFn(ThousandsOfPieces(), kPbp),
                  ChooseFn(ThousandsOfPieces(), kPbp), ThousandsOfPieces())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// 2. One region: bounded scoring of every contour (a) against full-canvas scoring (b).
BENCHMARK_CAPTURE(Paired, 2_one_region_bounded_vs_full, BoundedFn(OneRegion(), kPbp),
                  FullFn(OneRegion(), kPbp), OneRegion())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, 2_one_region_aa_bounded_vs_full, BoundedFn(OneRegion(), kAA),
                  FullFn(OneRegion(), kAA), OneRegion())
    ->Unit(benchmark::kMillisecond);
// 3. One region: the whole export (a) against its floor (b).
BENCHMARK_CAPTURE(Paired, 3_one_region_export_vs_floor, ExportFn(OneRegion(), GetContourPointByPoint),
                  FloorFn(OneRegion(), kPbp), OneRegion())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, 3_one_region_aa_export_vs_floor, ExportFn(OneRegion(), GetContourWithLineAA),
                  FloorFn(OneRegion(), kAA), OneRegion())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, 3_one_region_selfcross_export_vs_floor,
                  ExportFn(OneRegion(), GetContourPointByPointEliminateSelfCross),
                  FloorFn(OneRegion(), kEliminateSelfCrossSettings), OneRegion())
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
