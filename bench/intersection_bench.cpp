// LineContourIntersection against the slow ways of doing its work.
//
//  1. A contour whose points are all candidates: the stretch walk asks "is
//     this index a candidate?" at every step. Answered by a flag per index
//     (the library) against a scan of the candidate list (the walk as first
//     written, kept here only for this comparison).
//  2. A long contour with few candidates: the whole call against a bare loop
//     that only takes the two distances and the direction of every point.
//
// The ratios are computed from the times of this one run and printed after
// the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "boundary/point_primitives.hpp"
#include "falvoret.h"
#include "intersection/crossings.hpp"

using namespace falvoret;

namespace {

// The stretch walk asking the candidate list itself whether an index is a
// candidate, as it was first written: one scan of the list per step.
std::vector<int32_t> WalkStretchByListScan(int32_t count, int32_t first,
                                           const std::vector<IntersectionCandidate>& candidates) {
    const auto listed = [&candidates](int32_t index) {
        return std::any_of(candidates.begin(), candidates.end(),
                           [index](const IntersectionCandidate& c) { return c.index == index; });
    };
    std::vector<int32_t> stretch{first};
    int32_t below = first, above = first;
    bool growsDown = true, growsUp = true;
    while (growsDown || growsUp) {
        if (growsDown) {
            below = (below + count - 1) % count;
            growsDown = listed(below);
            if (growsDown) stretch.push_back(below);
            if (!growsUp) continue;
        }
        above = (above + 1) % count;
        growsUp = listed(above);
        if (growsUp) stretch.push_back(above);
        if (stretch.size() >= candidates.size()) break;
    }
    return stretch;
}

constexpr int32_t kAllCandidates = 100000;
constexpr int32_t kLongContour = 1000000;

// Points along the line itself: every one is a candidate.
struct AlongTheLine {
    std::vector<Point> contour;
    Point start{0, 0};
    Point end{kAllCandidates - 1, 0};
    int32_t tolerance = 1;

    // The candidate list in the order the stretch walk sees it (both sorts
    // done), and the index the walk starts from.
    std::vector<IntersectionCandidate> candidates;
    int32_t first = 0;

    AlongTheLine() {
        for (int32_t x = 0; x < kAllCandidates; ++x) contour.push_back({x, 0});
        candidates = CollectCandidates(contour.data(), int32_t(contour.size()), start, end,
                                       tolerance, false);
        first = SortByNearness(candidates).toStart.index;
    }
};

const AlongTheLine& Along() {
    static const AlongTheLine along;
    return along;
}

// A circle of a million points with a line across it through the centre:
// a handful of candidates near each end.
struct Circle {
    std::vector<Point> contour;
    Point start, end;
    int32_t tolerance = 2;

    Circle() {
        const double radius = 160000.0;
        for (int32_t i = 0; i < kLongContour; ++i) {
            const double t = 2.0 * M_PI * i / kLongContour;
            contour.push_back({int32_t(std::lround(radius * std::cos(t))),
                               int32_t(std::lround(radius * std::sin(t)))});
        }
        start = {-int32_t(radius), 0};
        end = {int32_t(radius), 0};
    }
};

const Circle& TheCircle() {
    static const Circle circle;
    return circle;
}

// --- 1. every point a candidate ------------------------------------------

void StretchWalkFlags(benchmark::State& state) {
    const auto& a = Along();
    for (auto _ : state) {
        const CandidateFlags flags(a.candidates, kAllCandidates);
        auto stretch = WalkStretch(kAllCandidates, a.first, a.candidates.size(), flags);
        benchmark::DoNotOptimize(stretch.data());
    }
}

void StretchWalkListScan(benchmark::State& state) {
    const auto& a = Along();
    for (auto _ : state) {
        auto stretch = WalkStretchByListScan(kAllCandidates, a.first, a.candidates);
        benchmark::DoNotOptimize(stretch.data());
    }
}

void CallAllCandidates(benchmark::State& state) {
    const auto& a = Along();
    LineContourResult result{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(LineContourIntersection(
            a.contour.data(), int32_t(a.contour.size()), a.start, a.end, a.tolerance, 0, &result));
        benchmark::ClobberMemory();
    }
    if (result.startCrossingIndex != 0 || result.hasEndCrossing) state.SkipWithError("wrong answer");
}

void CallAllCandidatesListScan(benchmark::State& state) {
    const auto& a = Along();
    for (auto _ : state) {
        auto candidates = CollectCandidates(a.contour.data(), int32_t(a.contour.size()), a.start,
                                            a.end, a.tolerance, false);
        const NearestCandidates nearest = SortByNearness(candidates);
        const auto stretch =
            WalkStretchByListScan(int32_t(a.contour.size()), nearest.toStart.index, candidates);
        benchmark::DoNotOptimize(
            std::find(stretch.begin(), stretch.end(), nearest.toEnd.index) == stretch.end());
    }
}

// --- 2. a long contour, few candidates -----------------------------------

void BareLoop(benchmark::State& state) {
    const auto& c = TheCircle();
    for (auto _ : state) {
        double sum = 0;
        for (const Point& p : c.contour) {
            const double toStart = DistanceBetweenTwoPoint(c.start, p);
            const double toEnd = DistanceBetweenTwoPoint(c.end, p);
            const float direction = cv::fastAtan2(float(int64_t(p.y) - c.start.y),
                                                  float(int64_t(p.x) - c.start.x));
            sum += toStart + toEnd + direction;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void CallFewCandidates(benchmark::State& state) {
    const auto& c = TheCircle();
    const FvBool extend = FvBool(state.range(0));
    LineContourResult result{};
    FvBool returned = 0;
    for (auto _ : state) {
        returned = LineContourIntersection(c.contour.data(), int32_t(c.contour.size()), c.start,
                                           c.end, c.tolerance, extend, &result);
        benchmark::DoNotOptimize(returned);
        benchmark::ClobberMemory();
    }
    if (returned != 1 || !result.hasStartCrossing || !result.hasEndCrossing) {
        state.SkipWithError("expected two crossings");
    }
}

BENCHMARK(StretchWalkFlags)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchWalkListScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(CallAllCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(CallAllCandidatesListScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(CallFewCandidates)->Unit(benchmark::kMillisecond)->ArgName("extendLine")->Arg(0)->Arg(1);

// Prints the table as usual, then the ratios between the runs of this one
// process.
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
        std::printf("\nRatios from this run:\n");
        Ratio("1. all 100000 points candidates: stretch walk, list scan / flags",
              "StretchWalkListScan/iterations:1", "StretchWalkFlags", "at least 100");
        Ratio("1. all 100000 points candidates: whole call, list scan / flags",
              "CallAllCandidatesListScan/iterations:1", "CallAllCandidates", "at least 100");
        Ratio("2. 1000000 points, few candidates: whole call / bare loop",
              "CallFewCandidates/extendLine:0", "BareLoop", "at most 3");
        Ratio("   the same with extendLine (angle and sine for every point)",
              "CallFewCandidates/extendLine:1", "BareLoop", "");
        std::fflush(stdout);
    }

private:
    void Ratio(const char* what, const std::string& top, const std::string& bottom,
               const char* target) {
        const auto t = seconds_.find(top);
        const auto b = seconds_.find(bottom);
        if (t == seconds_.end() || b == seconds_.end()) {
            std::printf("  %-66s (not run)\n", what);
            return;
        }
        std::printf("  %-66s %10.2f  %s%s\n", what, t->second / b->second, *target ? "target " : "",
                    target);
    }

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
