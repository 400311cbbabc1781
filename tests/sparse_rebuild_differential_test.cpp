// The canvas-free rebuild against the dense procedure (drawn, smoothed,
// thresholded and traced on a canvas, every contour scored on a fresh one):
// the same contours in the same order, the same scores, the same choice and
// the same points, for every generated trace and all three exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "falvoret.h"
#include "raster/sparse/sparse_rebuild.hpp"
#include "support/rebuild_exports.hpp"
#include "support/rebuild_reference.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

std::string CompareWithDense(const Trace& trace, const RebuildParameters& p) {
    const ReferenceRebuild ref = RunReference(trace, p);
    const int32_t count = int32_t(trace.size());
    const sparse::SparseFound found = sparse::TraceOuterContoursSparse(trace.data(), count, p);
    if (found.contours.size() != ref.contours.size()) {
        return std::to_string(found.contours.size()) + " contours found, dense " +
               std::to_string(ref.contours.size());
    }
    for (size_t j = 0; j < ref.contours.size(); ++j) {
        if (found.contours[j] != ref.contours[j]) return "contour " + std::to_string(j) + " differs";
        const int64_t score = sparse::ScoreSparse(found.contours[j], found.frame, p);
        if (score != ref.scores[j]) {
            return "contour " + std::to_string(j) + " scores " + std::to_string(score) + ", dense " +
                   std::to_string(ref.scores[j]);
        }
    }
    const long chosen = sparse::ChooseContourSparse(found, p);
    if (chosen != ref.chosen) {
        return "chose " + std::to_string(chosen) + ", dense " + std::to_string(ref.chosen);
    }
    return CompareWrittenOutline(ref, [&](Point* out, int32_t* outCount) {
        sparse::RebuildOuterContourSparse(trace.data(), count, out, outCount, p);
        return true;
    });
}

TEST(SparseRebuildDifferential, EveryExportsSettingsAreHandled) {
    for (const auto& e : kAllExports) EXPECT_TRUE(sparse::Handles(e.settings)) << e.name;
}

TEST(SparseRebuildDifferential, MatchesTheDenseProcedureOnGeneratedTraces) {
    constexpr uint32_t kBaseSeed = 20261223;
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * 500; ++i) {
        const uint32_t seed = kBaseSeed + uint32_t(i);
        const int kind = i % kinds;
        Rng rng(seed);
        const Trace trace = GenerateTrace(rng, kind);
        for (const auto& e : kAllExports) {
            ASSERT_EQ(CompareWithDense(trace, e.settings), "")
                << e.name << " on a " << kTraceKinds[kind] << " trace, seed " << seed
                << " (Rng(seed), GenerateTrace(rng, " << kind << "))";
        }
    }
}

// Many pieces at once: the listing order decides both selection rules.
TEST(SparseRebuildDifferential, MatchesTheDenseProcedureOnSpeckGrids) {
    const Trace grids[] = {SpeckGrid(6, 7, 30, 4), SpeckGrid(3, 12, 17, 2), SpeckGrid(5, 5, 40, 9)};
    for (const Trace& t : grids) {
        for (const auto& e : kAllExports) EXPECT_EQ(CompareWithDense(t, e.settings), "") << e.name;
    }
}

// Traces large against their length: the canvas-free path's answers
// against the dense procedure's, on boxes of a few thousand pixels.
TEST(SparseRebuildDifferential, LargeBoxesMatchTheDenseProcedure) {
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
            const std::string where = std::string(e.name) + ", large trace kind " +
                                      std::to_string(kind) + ", seed " + std::to_string(seed);
            const std::string diff = CompareWrittenOutline(ref, [&](Point* out, int32_t* outCount) {
                sparse::RebuildOuterContourSparse(t.data(), int32_t(t.size()), out, outCount, e.settings);
                return true;
            });
            EXPECT_EQ(diff, "") << where;
        }
    }
}

// Where the box is much larger than the trace the exports take the
// canvas-free path, and where its canvas cannot be had at all they fall back
// to it: the same answer either way.
TEST(SparseRebuildDifferential, ExportsTakeTheCanvasFreePathOnHugeBoxes) {
    Rng rng(20261223);
    const Trace huge = WobblyLoop(rng, 0, 0, 10000, 200, 0.05);
    for (const auto& e : kAllExports) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(sparse::PreferSparse(huge.data(), int32_t(huge.size()), e.settings));
        std::vector<Point> viaExport(1 << 20), direct(1 << 20);
        int32_t nExport = -1, nDirect = -1;
        ASSERT_EQ(e.call(huge.data(), int32_t(huge.size()), viaExport.data(), &nExport), 1);
        sparse::RebuildOuterContourSparse(huge.data(), int32_t(huge.size()), direct.data(), &nDirect,
                                          e.settings);
        ASSERT_GT(nExport, 0);
        ASSERT_EQ(nExport, nDirect);
        for (int32_t k = 0; k < nExport; ++k) {
            ASSERT_EQ(viaExport[size_t(k)].x, direct[size_t(k)].x) << k;
            ASSERT_EQ(viaExport[size_t(k)].y, direct[size_t(k)].y) << k;
        }
    }
}

}  // namespace
