// Each rebuild strategy against the plain procedure (drawn, smoothed,
// thresholded and traced by OpenCV on a canvas of the whole frame, every
// contour scored on a fresh one): the same contours in the same order, the
// same scores, the same choice and the same points, bit for bit, for every
// export's settings on every kind of generated trace; and the exports,
// whichever strategy they take, against the same procedure.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "falvoret.h"
#include "raster/canvas/score.hpp"
#include "raster/canvas/strategy.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/score.hpp"
#include "raster/runs/strategy.hpp"
#include "raster/strategy_choice.hpp"
#include "support/rebuild_exports.hpp"
#include "support/rebuild_reference.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

struct Strategy {
    const char* name;
    FoundContours (*find)(const Point*, int32_t, const RebuildParameters&);
    std::unique_ptr<ContourScorer> (*scorer)(const FoundContours&, const RebuildParameters&);
    void (*rebuild)(const Point*, int32_t, Point*, int32_t*, const RebuildParameters&);
};

template <runs::MaskStore kStore>
Strategy RunsKeeping(const char* name) {
    return {name,
            [](const Point* p, int32_t n, const RebuildParameters& s) { return runs::FindContours(p, n, s, kStore); },
            [](const FoundContours& f, const RebuildParameters& s) -> std::unique_ptr<ContourScorer> {
                return std::make_unique<runs::Scorer>(f, s.score);
            },
            [](const Point* p, int32_t n, Point* out, int32_t* outCount, const RebuildParameters& s) {
                runs::RebuildOuterContour(p, n, out, outCount, s, kStore);
            }};
}

const Strategy kStrategies[] = {
    {"canvas",
     [](const Point* p, int32_t n, const RebuildParameters& s) { return canvas::FindContours(p, n, s); },
     [](const FoundContours& f, const RebuildParameters& s) -> std::unique_ptr<ContourScorer> {
         return std::make_unique<canvas::Scorer>(f, s.score);
     },
     canvas::RebuildOuterContour},
    // The runs strategy with its mask kept each way (the cost model keeps
    // it as bytes on small frames).
    RunsKeeping<runs::MaskStore::Runs>("runs"),
    RunsKeeping<runs::MaskStore::Bytes>("runs_on_bytes"),
};

// The widened box the score drawing of `contour` may reach, clipped to the frame.
cv::Rect ReachBox(const std::vector<cv::Point>& contour, const Frame& frame, int reach) {
    const cv::Rect frameRect(0, 0, frame.width, frame.height);
    if (reach < 0) return frameRect;
    const cv::Rect r = cv::boundingRect(contour);
    return cv::Rect(r.x - reach, r.y - reach, r.width + 2 * reach, r.height + 2 * reach) & frameRect;
}

// Compares the strategy's score of every found contour with its full-canvas
// score; returns the first difference, or an empty string. Also holds the
// shortcuts the choice takes to what the full canvas shows.
std::string CompareScores(const Strategy& strategy, const FoundContours& found, const RebuildParameters& p,
                          const std::vector<int>* expected) {
    const std::unique_ptr<ContourScorer> scorer = strategy.scorer(found, p);
    const int reach = p.score.Reach();
    for (size_t j = 0; j < found.contours.size(); ++j) {
        cv::Mat drawn;
        const int full = FullCanvasScore(found.contours, j, found.frame, p, &drawn);
        if (expected != nullptr && (*expected)[j] != full) return "reference scores disagree";
        // What lets the choice skip drawing when it depends on nothing else.
        if (p.score.MarksEveryContour() && full < 1) return "contour " + std::to_string(j) + " scores 0";
        if (j == 0 && full < 1 && canvas::FirstSegmentMarks(found.contours.front(), found.frame, p.score)) {
            return "the first segment marks a pixel but the whole drawing scores 0";
        }
        if (scorer->MarksAnyPixel(j) != (full > 0)) {
            return "contour " + std::to_string(j) + ": MarksAnyPixel is wrong";
        }
        const int64_t score = scorer->ScoreOf(j);
        if (score != full) {
            std::ostringstream s;
            s << "contour " << j << ": score " << score << ", full-canvas score " << full;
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

std::string CompareWithReference(const Strategy& strategy, const Trace& trace, const RebuildParameters& p) {
    const ReferenceRebuild ref = RunReference(trace, p);
    const int32_t count = int32_t(trace.size());
    const FoundContours found = strategy.find(trace.data(), count, p);
    if (found.contours.size() != ref.contours.size()) {
        return std::to_string(found.contours.size()) + " contours found, reference " +
               std::to_string(ref.contours.size());
    }
    for (size_t j = 0; j < ref.contours.size(); ++j) {
        if (found.contours[j] != ref.contours[j]) return "contour " + std::to_string(j) + " differs";
    }
    std::string scores = CompareScores(strategy, found, p, &ref.scores);
    if (!scores.empty()) return scores;
    const std::unique_ptr<ContourScorer> scorer = strategy.scorer(found, p);
    const long chosen = ChooseContour(found, p, *scorer);
    if (chosen != ref.chosen) {
        return "chose " + std::to_string(chosen) + ", reference " + std::to_string(ref.chosen);
    }
    return CompareWrittenOutline(ref, [&](Point* out, int32_t* outCount) {
        strategy.rebuild(trace.data(), count, out, outCount, p);
        return true;
    });
}

// The export itself, whichever strategy it takes, against the reference.
std::string CompareExport(const ExportUnderTest& e, const Trace& trace) {
    return CompareWrittenOutline(RunReference(trace, e.settings), [&](Point* out, int32_t* outCount) {
        return e.call(trace.data(), int32_t(trace.size()), out, outCount) == 1;
    });
}

// Test names and failure messages name the strategy, not its bytes.
void PrintTo(const Strategy& s, std::ostream* os) { *os << s.name; }

class RebuildDifferential : public testing::TestWithParam<Strategy> {};

TEST(RebuildStrategies, TheRunsHandleEveryExportsSettings) {
    for (const auto& e : kAllExports) EXPECT_TRUE(runs::Handles(e.settings)) << e.name;
}

TEST_P(RebuildDifferential, MatchesTheReferenceOnGeneratedTraces) {
    constexpr uint32_t kBaseSeed = 20261222;
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * 500; ++i) {
        const uint32_t seed = kBaseSeed + uint32_t(i);
        const int kind = i % kinds;
        Rng rng(seed);
        const Trace trace = GenerateTrace(rng, kind);
        for (const auto& e : kAllExports) {
            ASSERT_EQ(CompareWithReference(GetParam(), trace, e.settings), "")
                << e.name << " on a " << kTraceKinds[kind] << " trace, seed " << seed
                << " (Rng(seed), GenerateTrace(rng, " << kind << "))";
        }
    }
}

// Many pieces at once: the listing order decides both selection rules.
TEST_P(RebuildDifferential, MatchesTheReferenceOnSpeckGrids) {
    const Trace grids[] = {SpeckGrid(6, 7, 30, 4), SpeckGrid(3, 12, 17, 2), SpeckGrid(5, 5, 40, 9)};
    for (const Trace& t : grids) {
        for (const auto& e : kAllExports) EXPECT_EQ(CompareWithReference(GetParam(), t, e.settings), "") << e.name;
    }
}

// Traces large against their length, on boxes of a few thousand pixels.
TEST_P(RebuildDifferential, MatchesTheReferenceOnLargeBoxes) {
    constexpr uint32_t kBaseSeed = 20261224;
    for (uint32_t i = 0; i < 120; ++i) {
        const uint32_t seed = kBaseSeed + i;
        Rng rng(seed);
        const int kind = Uniform(rng, 0, 3);
        Trace t;
        if (kind == 0) {
            t = WobblyLoop(rng, 0, 0, Uniform(rng, 150, 700), Uniform(rng, 6, 200), 0.05);
        } else if (kind == 1) {
            t = HandTrace(rng);
            for (Point& p : t) p = Point{p.x * 9, p.y * 9};
        } else if (kind == 2) {
            t = JoinedLobes(rng);
            for (Point& p : t) p = Point{p.x * 6, p.y * 6};
        } else {
            t = Star(rng);
            for (Point& p : t) p = Point{p.x * 12, p.y * 12};
        }
        Translate(t, Uniform(rng, -5000, 5000), Uniform(rng, -5000, 5000));
        for (const auto& e : kAllExports) {
            const ReferenceRebuild ref = RunReference(t, e.settings);
            const std::string diff = CompareWrittenOutline(ref, [&](Point* out, int32_t* outCount) {
                GetParam().rebuild(t.data(), int32_t(t.size()), out, outCount, e.settings);
                return true;
            });
            EXPECT_EQ(diff, "") << e.name << ", large trace kind " << kind << ", seed " << seed;
        }
    }
}

// Contours cut straight from random masks, so that they touch the frame's
// edges, where the full canvas clips the score drawing.
TEST_P(RebuildDifferential, ScoresMatchAtTheFrameEdges) {
    for (uint32_t i = 0; i < 1500; ++i) {
        const uint32_t seed = 20261222 + 100000 + i;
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
        FoundContours found{Frame{0, 0, w, h}, {}};
        cv::findContours(mask, found.contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        for (const auto& e : kAllExports) {
            ASSERT_EQ(CompareScores(GetParam(), found, e.settings, nullptr), "")
                << e.name << " scoring, mask seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, RebuildDifferential, testing::ValuesIn(kStrategies),
                         [](const testing::TestParamInfo<Strategy>& info) { return std::string(info.param.name); });

// The exports, on the same generated traces, whichever strategy each takes.
TEST(RebuildExportsDifferential, MatchTheReferenceOnGeneratedTraces) {
    constexpr uint32_t kBaseSeed = 20261222;
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * 400; ++i) {
        const uint32_t seed = kBaseSeed + uint32_t(i);
        Rng rng(seed);
        const Trace trace = GenerateTrace(rng, i % kinds);
        for (const auto& e : kAllExports) {
            ASSERT_EQ(CompareExport(e, trace), "") << e.name << " on a " << kTraceKinds[i % kinds]
                                                   << " trace, seed " << seed;
        }
    }
}

// Where the box is much larger than the trace the exports take the runs,
// and where a canvas cannot be had at all they fall back to them: the
// reference's answer either way.
TEST(RebuildExportsDifferential, TakeTheRunsOnHugeBoxesAndMatchTheReference) {
    Rng rng(20261223);
    const Trace huge = WobblyLoop(rng, 0, 0, 10000, 200, 0.05);
    for (const auto& e : kAllExports) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(runs::PreferredRoute(huge.data(), int32_t(huge.size()), e.settings), Route::RunsOnRecords);
        const ReferenceRebuild ref = RunReference(huge, e.settings);
        ASSERT_GE(ref.chosen, 0);
        EXPECT_EQ(CompareWrittenOutline(ref, [&](Point* out, int32_t* outCount) {
                      return e.call(huge.data(), int32_t(huge.size()), out, outCount) == 1;
                  }),
                  "");
    }
}

}  // namespace

// The runs keep their mask as bytes, and every build takes them, only where
// a canvas is expected to be faster and the frame is at most 16 M pixels:
// never on a large frame, which the build without canvases must answer in
// memory that grows with the trace.
TEST(RunsMaskStore, BytesOnlyWhereTheyAreFewAndFaster) {
    const struct {
        const char* name;
        Trace trace;
        bool bytes;
    } cases[] = {
        {"specks 40 px apart", SpeckGrid(16, 16, 40, 8), true},
        {"specks 200 px apart", SpeckGrid(16, 16, 200, 8), true},
        {"specks 300 px apart", SpeckGrid(16, 16, 300, 8), false},
        {"a 10^6-point loop 20000 px across", [] {
             Rng rng(6);
             return WobblyLoop(rng, 10000, 10000, 9500, 1000000, 2.0 / 9500);
         }(), false},
        {"specks 1500 px apart", SpeckGrid(16, 16, 1500, 8), false},
        {"a loop 20000 px across", [] {
             Rng rng(5);
             return WobblyLoop(rng, 10000, 10000, 10000, 200, 0.05);
         }(), false},
        {"a sliver 200000 px long", Trace{{0, 0}, {200000, 400}, {200000, 403}, {0, 3}}, false},
    };
    for (const auto& c : cases) {
        for (const auto& e : kAllExports) {
            SCOPED_TRACE(std::string(c.name) + ", " + e.name);
            const TraceFigures f = MeasureTrace(c.trace.data(), int32_t(c.trace.size()), e.settings);
            const StrategyCosts costs = PredictCosts(f, e.settings);
            EXPECT_EQ(costs.runsOnBytes, c.bytes);
            if (costs.runsOnBytes) {
                EXPECT_LE(f.boxPixels, 16e6);
                const int32_t n = int32_t(c.trace.size());
                EXPECT_EQ(runs::PreferredRoute(c.trace.data(), n, e.settings), Route::RunsOnBytes);
            }
        }
    }
}
