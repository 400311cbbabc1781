// The rebuild exports, whose scoring canvases are bounded by each contour's
// box, against the plain procedure that scores every contour on a fresh
// canvas of the whole frame. Scores, choice, count and points must all be
// the same, bit for bit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "falvoret.h"
#include "raster/rebuild_outer_contour.hpp"
#include "raster/rebuild_settings.hpp"
#include "support/rebuild_exports.hpp"
#include "support/rebuild_reference.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {


// The widened box the score drawing of `contour` may reach, clipped to the frame.
cv::Rect ReachBox(const std::vector<cv::Point>& contour, const CanvasFrame& frame, int reach) {
    const cv::Rect frameRect(0, 0, frame.width, frame.height);
    if (reach < 0) return frameRect;
    const cv::Rect r = cv::boundingRect(contour);
    return cv::Rect(r.x - reach, r.y - reach, r.width + 2 * reach, r.height + 2 * reach) & frameRect;
}

// Compares the bounded score of every found contour with its full-canvas
// score; returns the first difference, or an empty string.
std::string CompareScores(FoundContours& found, const RebuildParameters& p,
                          const std::vector<int>* expected) {
    ScoreScratch scratch(found.frame, found.contours, std::move(found.canvas), p.score);
    const int reach = p.score.Reach();
    for (size_t j = 0; j < found.contours.size(); ++j) {
        cv::Mat drawn;
        const int full = FullCanvasScore(found.contours, j, found.frame, p, &drawn);
        if (expected != nullptr && (*expected)[j] != full) return "reference scores disagree";
        // What lets the choice skip drawing when it depends on nothing else.
        if (p.score.MarksEveryContour() && full < 1) return "contour " + std::to_string(j) + " scores 0";
        if (j == 0 && full < 1 && FirstSegmentMarks(found.contours.front(), found.frame, p.score)) {
            return "the first segment marks a pixel but the whole drawing scores 0";
        }
        const int64_t bounded = scratch.ScoreOf(j);
        if (bounded != full) {
            std::ostringstream s;
            s << "contour " << j << ": bounded score " << bounded << ", full-canvas score " << full;
            return s.str();
        }
        // The drawing on the full canvas never leaves the widened box.
        const cv::Rect box = ReachBox(found.contours[j], found.frame, reach);
        const int inside = cv::countNonZero(drawn(box));
        if (inside != full) {
            std::ostringstream s;
            s << "contour " << j << ": " << full - inside << " drawn pixels outside the widened box";
            return s.str();
        }
    }
    return "";
}

std::string CompareOneExport(const Trace& trace, const ExportUnderTest& e) {
    const ReferenceRebuild ref = RunReference(trace, e.settings);
    const int32_t count = int32_t(trace.size());
    FoundContours found = TraceOuterContours(trace.data(), count, e.settings);
    if (found.contours != ref.contours) return "found contours differ";
    std::string scores = CompareScores(found, e.settings, &ref.scores);
    if (!scores.empty()) return scores;
    const long chosen = ChooseContour(found, e.settings);
    if (chosen != ref.chosen) {
        return "chose " + std::to_string(chosen) + ", reference " + std::to_string(ref.chosen);
    }
    return CompareWrittenOutline(ref, [&](Point* out, int32_t* outCount) {
        return e.call(trace.data(), count, out, outCount) == 1;
    });
}

constexpr uint32_t kBaseSeed = 20261222;
constexpr int kTracesPerKind = 400;

TEST(RebuildDifferential, ExportsMatchFullCanvasScoringOnGeneratedTraces) {
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * kTracesPerKind; ++i) {
        const uint32_t seed = kBaseSeed + uint32_t(i);
        const int kind = i % kinds;
        Rng rng(seed);
        const Trace trace = GenerateTrace(rng, kind);
        for (const auto& e : kAllExports) {
            const std::string diff = CompareOneExport(trace, e);
            ASSERT_EQ(diff, "") << e.name << " on a " << kTraceKinds[kind] << " trace, seed " << seed
                                << " (Rng(seed), GenerateTrace(rng, " << kind << "))";
        }
    }
}

// Contours cut straight from random masks, so that they touch the frame's
// edges, where the full canvas clips the score drawing.
TEST(RebuildDifferential, BoundedScoringMatchesAtTheFrameEdges) {
    for (uint32_t i = 0; i < 1500; ++i) {
        const uint32_t seed = kBaseSeed + 100000 + i;
        Rng rng(seed);
        const int w = Uniform(rng, 1, 48), h = Uniform(rng, 1, 48);
        cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
        for (int s = 0, n = Uniform(rng, 1, 8); s < n; ++s) {
            const cv::Point a(Uniform(rng, -3, w + 2), Uniform(rng, -3, h + 2));
            const int shape = Uniform(rng, 0, 3);
            if (shape == 0) {
                const cv::Point size(Uniform(rng, 0, w), Uniform(rng, 0, 4));
                cv::rectangle(mask, a, a + size, 255, cv::FILLED);
            } else if (shape == 1) {
                cv::circle(mask, a, Uniform(rng, 0, 12), 255, cv::FILLED);
            } else if (shape == 2) {
                cv::line(mask, a, cv::Point(Uniform(rng, 0, w - 1), Uniform(rng, 0, h - 1)), 255, 1);
            } else {
                mask.at<uchar>(Uniform(rng, 0, h - 1), Uniform(rng, 0, w - 1)) = 255;
            }
        }
        FoundContours found{{}, CanvasFrame{0, 0, w, h}, {}, {}};
        cv::findContours(mask, found.contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        for (const auto& e : kAllExports) {
            ASSERT_EQ(CompareScores(found, e.settings, nullptr), "")
                << e.name << " scoring, mask seed " << seed;
        }
    }
}

}  // namespace
