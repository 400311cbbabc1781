// The rebuilds' own mask cut and tracing against OpenCV's steps they
// replace, and the whole GetContourPointByPoint against the same export
// built on medianBlur + threshold + findContours. Each benchmark times its
// two sides alternately in one loop and prints a_ms, b_ms and ratio a / b.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "paired.hpp"
#include "raster/canvas/canvas.hpp"
#include "raster/canvas/follow.hpp"
#include "raster/canvas/score.hpp"
#include "raster/canvas/strategy.hpp"
#include "raster/canvas/vote.hpp"
#include "raster/frame.hpp"
#include "raster/pipeline.hpp"
#include "raster/rebuild_parameters.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

// A hand-traced wobbly region filling a box of `side` x `side`.
const Trace& Region(int side) {
    static std::map<int, Trace> traces;
    auto it = traces.find(side);
    if (it == traces.end()) {
        Rng rng(11);
        it = traces.emplace(side, WobblyLoop(rng, side / 2, side / 2, side / 2 - 12, 400, 0.04)).first;
    }
    return it->second;
}

// The region drawn as GetContourPointByPoint draws it, before the cut.
cv::Mat Drawn(int side) {
    const Trace& t = Region(side);
    const int32_t n = int32_t(t.size());
    const Frame frame = FrameAround(GetPointsBoundingBox(t.data(), n), kPointByPointSettings.margin);
    const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(t.data(), n, frame)};
    cv::Mat canvas = cv::Mat::zeros(frame.height, frame.width, CV_8UC1);
    cv::drawContours(canvas, polygon, 0, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    return canvas;
}

// 1. The cut, in place on canvases of the drawn region (the passes cost the
// same whatever the pixels hold, so repeating them in place is fair):
// OpenCV's medianBlur(3) + threshold (a) against the fused vote (b).
void MedianCut(benchmark::State& state) {
    const int side = int(state.range(0));
    cv::Mat a = Drawn(side), b = a.clone();
    TimePaired(
        state,
        [&] {
            cv::medianBlur(a, a, 3);
            cv::threshold(a, a, 128, 255, cv::THRESH_BINARY);
        },
        [&] { canvas::VoteFiveOfNine(b); });
}
// The same for the threshold alone (the anti-aliased outline's cut);
// OpenCV's threshold runs on its thread pool here.
void ThresholdCut(benchmark::State& state) {
    const int side = int(state.range(0));
    cv::Mat a = Drawn(side), b = a.clone();
    TimePaired(
        state, [&] { cv::threshold(a, a, 128, 255, cv::THRESH_BINARY); },
        [&] { canvas::Threshold(b); });
}
// The two vector units side by side: SSE2 (a) against AVX2 (b).
void VoteUnits(benchmark::State& state) {
    const int side = int(state.range(0));
    cv::Mat a = Drawn(side), b = a.clone();
    const canvas::VectorUnit wide = canvas::BestVectorUnit();
    TimePaired(
        state, [&] { canvas::VoteFiveOfNine(a, canvas::VectorUnit::Sse2); },
        [&] { canvas::VoteFiveOfNine(b, wide); });
}
// 2. Tracing a cut mask: findContours on the canvas (a) against the
// library's scan on a bordered one (b), each on a fresh copy.
void Tracing(benchmark::State& state) {
    const int side = int(state.range(0));
    cv::Mat cut = Drawn(side);
    canvas::VoteFiveOfNine(cut);
    cv::Mat bordered = cv::Mat::zeros(cut.rows + 2, cut.cols + 2, CV_8UC1);
    cv::Mat a = cut.clone(), b = bordered.clone();
    TimePaired(
        state,
        [&] {
            cut.copyTo(a);
            std::vector<std::vector<cv::Point>> found;
            cv::findContours(a, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
            benchmark::DoNotOptimize(found.data());
        },
        [&] {
            cut.copyTo(b(cv::Rect(1, 1, cut.cols, cut.rows)));
            benchmark::DoNotOptimize(canvas::FollowOuterBorders(b).data());
        });
}

std::vector<Point>& OutBuffer() {
    static std::vector<Point> out(size_t(1) << 22);
    return out;
}

// GetContourPointByPoint as it was built on OpenCV's median, threshold and
// contour search; the choice and the write-out are the library's.
void OpenCVPointByPoint(const Trace& t) {
    const RebuildParameters& p = kPointByPointSettings;
    const int32_t n = int32_t(t.size());
    FoundContours found{FrameAround(GetPointsBoundingBox(t.data(), n), p.margin), {}};
    const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(t.data(), n, found.frame)};
    cv::Mat canvas = canvas::MakeCanvas(found.frame);
    cv::drawContours(canvas, polygon, 0, cv::Scalar(255), p.trace.thickness, p.trace.lineType);
    cv::medianBlur(canvas, canvas, 3);
    cv::threshold(canvas, canvas, 128, 255, cv::THRESH_BINARY);
    cv::findContours(canvas, found.contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    canvas::Scorer scorer(found, p.score, canvas);
    int32_t count = 0;
    WriteChosen(found, ChooseContour(found, p, scorer), OutBuffer().data(), &count);
}

// 3. The whole export: before (a) against now (b).
void WholeExport(benchmark::State& state) {
    const Trace& t = Region(int(state.range(0)));
    TimePaired(
        state, [&] { OpenCVPointByPoint(t); },
        [&] {
            int32_t count = 0;
            benchmark::DoNotOptimize(
                GetContourPointByPoint(t.data(), int32_t(t.size()), OutBuffer().data(), &count));
        });
}

// 4. Huge pages for large canvases: a fresh zeroed canvas from malloc
// (cv::Mat::zeros, 4 KiB pages) (a) against the library's MakeCanvas (b),
// and the export's whole tracing stage on such a plain canvas (a) against
// canvas::FindContours (b).
void FreshCanvas(benchmark::State& state) {
    const int side = int(state.range(0));
    TimePaired(
        state, [&] { benchmark::DoNotOptimize(cv::Mat(cv::Mat::zeros(side, side, CV_8UC1)).data); },
        [&] { benchmark::DoNotOptimize(canvas::MakeCanvas(Frame{0, 0, side, side}).data); });
}
void TracingStage(benchmark::State& state) {
    const Trace& t = Region(int(state.range(0)));
    const RebuildParameters& p = kPointByPointSettings;
    const int32_t n = int32_t(t.size());
    TimePaired(
        state,
        [&] {
            const Frame f = FrameAround(GetPointsBoundingBox(t.data(), n), p.margin);
            const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(t.data(), n, f)};
            cv::Mat bordered = cv::Mat::zeros(f.height + 2, f.width + 2, CV_8UC1);
            cv::Mat canvas = bordered(cv::Rect(1, 1, f.width, f.height));
            cv::drawContours(canvas, polygon, 0, cv::Scalar(255), p.trace.thickness, p.trace.lineType);
            canvas::VoteFiveOfNine(canvas);
            benchmark::DoNotOptimize(canvas::FollowOuterBorders(bordered).data());
        },
        [&] { benchmark::DoNotOptimize(canvas::FindContours(t.data(), n, p).contours.data()); });
}

BENCHMARK(MedianCut)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(ThresholdCut)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(VoteUnits)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(Tracing)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeExport)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeExport)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FreshCanvas)->Arg(2000)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(TracingStage)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
