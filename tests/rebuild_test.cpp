// The three outline rebuild exports: what they answer, what they choose and
// the shape of what they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "raster/canvas/canvas.hpp"
#include "raster/canvas/score.hpp"
#include "raster/canvas/strategy.hpp"
#include "raster/pipeline.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/score.hpp"
#include "support/memory.hpp"
#include "support/pattern.hpp"
#include "support/rebuild_exports.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {


struct Outcome {
    FvBool result = 0;
    bool wrote = false;        // outCount changed
    bool pastUntouched = true; // nothing written after the reported points
    std::vector<Point> outline;
};

// Calls `e` with pattern-filled outputs with the room the header promises
// is enough for any outline of the trace: the smaller of its two bounds.
Outcome RunExport(const ExportUnderTest& e, const Trace& trace) {
    const Frame frame =
        FrameAround(GetPointsBoundingBox(trace.data(), int32_t(trace.size())), e.settings.margin);
    const size_t room = size_t(std::min(
        FalvoretCanvasOutlineBound(uint64_t(frame.width), uint64_t(frame.height)),
        FalvoretTraceOutlineBound(trace.data(), int32_t(trace.size()))));
    std::vector<Point> out = PatternBuffer<Point>(room);
    int32_t outCount;
    FillPattern(&outCount);
    Outcome o;
    o.result = e.call(trace.data(), int32_t(trace.size()), out.data(), &outCount);
    o.wrote = !HoldsPattern(&outCount);
    if (o.wrote && outCount >= 0 && size_t(outCount) <= room) {
        o.outline.assign(out.begin(), out.begin() + outCount);
        o.pastUntouched = HoldsPattern(out.data() + outCount, room - size_t(outCount));
    } else if (!o.wrote) {
        o.pastUntouched = HoldsPattern(out.data(), room);
    }
    return o;
}

// A square of side `big` at the origin joined to a square of side `small`
// 40 pixels to its right, whose top is at `smallTop`, by a straight
// zero-width thread: two regions once the median has removed the thread. (A
// slanted anti-aliased hairline, or a bend in one, is wide enough to survive
// a 3x3 median.)
Trace TwoSquares(int big, int small, int smallTop) {
    const int y = smallTop + small / 2, left = big + 40;
    return {{big, y}, {big, big}, {0, big}, {0, 0}, {big, 0}, {big, y}, {left, y},
            {left, smallTop + small}, {left + small, smallTop + small}, {left + small, smallTop},
            {left, smallTop}, {left, y}};
}

bool Inside(const std::vector<Point>& outline, Point lo, Point hi) {
    return std::all_of(outline.begin(), outline.end(), [&](const Point& p) {
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
    });
}

// Index 0..7 of the step from p to q, counter-clockwise from +x; -1 when
// they are not 8-neighbours.
int Direction(Point p, Point q) {
    static const int table[3][3] = {{3, 2, 1}, {4, -1, 0}, {5, 6, 7}};
    const int dx = q.x - p.x, dy = q.y - p.y;
    if (std::abs(dx) > 1 || std::abs(dy) > 1) return -1;
    return table[dy + 1][dx + 1];  // row 0 is up: y grows downward
}

// True when a closed 8-neighbour chain crosses itself: two diagonal steps
// across the same unit cell, or two passes through one pixel whose in and
// out directions interleave around it.
bool CrossesItself(const std::vector<Point>& chain) {
    const size_t n = chain.size();
    if (n < 4) return false;
    std::map<std::pair<int, int>, int> diagonals;  // cell corner -> diagonal kind seen
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> passes;
    for (size_t k = 0; k < n; ++k) {
        const Point p = chain[k], q = chain[(k + 1) % n], before = chain[(k + n - 1) % n];
        if (p.x != q.x && p.y != q.y) {
            const std::pair<int, int> cell{std::min(p.x, q.x), std::min(p.y, q.y)};
            const int kind = (q.x - p.x) * (q.y - p.y) > 0 ? 1 : 2;
            auto& seen = diagonals[cell];
            if (seen != 0 && seen != kind) return true;
            seen |= kind;
        }
        passes[{p.x, p.y}].push_back({Direction(p, before), Direction(p, q)});
    }
    auto between = [](int a, int b, int x) {  // x strictly inside the turn from a to b
        return x != a && x != b && (x - a + 8) % 8 < (b - a + 8) % 8;
    };
    for (const auto& entry : passes) {
        const auto& v = entry.second;
        for (size_t i = 0; i < v.size(); ++i) {
            for (size_t j = i + 1; j < v.size(); ++j) {
                const int a = v[i].first, b = v[i].second, c = v[j].first, d = v[j].second;
                if (a == c || a == d || b == c || b == d || a == b || c == d) continue;  // touching
                if (between(a, b, c) != between(a, b, d)) return true;
            }
        }
    }
    return false;
}

TEST(RebuildExports, NothingFoundAnswersOneAndWritesNothing) {
    struct Case {
        const ExportUnderTest& e;
        const char* what;
        Trace trace;
    };
    const Case cases[] = {
        {kPointByPoint, "single point", {{5, 5}}},
        {kPointByPoint, "straight hairline", {{0, 0}, {60, 0}}},
        {kPointByPoint, "2x2 speck", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {kSelfCross, "single point", {{-40, 7}}},
        {kSelfCross, "straight hairline", {{0, 0}, {0, 90}}},
        {kSelfCross, "tiny triangle", {{0, 0}, {1, 0}, {0, 1}}},
        {kLineAA, "single point", {{3, 3}}},
        {kLineAA, "repeated point", {{3, 3}, {3, 3}, {3, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.e.name) + ", " + c.what);
        const Outcome o = RunExport(c.e, c.trace);
        EXPECT_EQ(o.result, 1);
        EXPECT_FALSE(o.wrote);
        EXPECT_TRUE(o.pastUntouched);
    }
}

// findContours lists the region it meets last in its row-by-row scan first:
// the small square's top below the big one's puts it first in the list,
// above puts it second.
const Trace kSmallListedFirst = TwoSquares(40, 12, 30);
const Trace kSmallListedSecond = TwoSquares(40, 12, -5);

// Index in the list of found contours of the one reaching past x = 60.
size_t SmallIndex(const FoundContours& found) {
    return cv::boundingRect(found.contours[0]).x + found.frame.originX > 60 ? 0 : 1;
}

TEST(RebuildExports, LargestScoreTakesTheLargerRegionWhereverItIsListed) {
    for (const Trace* trace : {&kSmallListedFirst, &kSmallListedSecond}) {
        const FoundContours found =
            canvas::FindContours(trace->data(), int32_t(trace->size()), kPointByPointSettings);
        ASSERT_EQ(found.contours.size(), 2u);
        ASSERT_EQ(SmallIndex(found), trace == &kSmallListedFirst ? 0u : 1u);
        const Outcome o = RunExport(kPointByPoint, *trace);
        ASSERT_EQ(o.result, 1);
        ASSERT_TRUE(o.wrote);
        EXPECT_TRUE(Inside(o.outline, {-2, -2}, {59, 42}));  // the big square
    }
}

TEST(RebuildExports, LastNonEmptyTakesTheLastListedEvenWhenSmaller) {
    for (const Trace* trace : {&kSmallListedFirst, &kSmallListedSecond}) {
        const FoundContours found =
            canvas::FindContours(trace->data(), int32_t(trace->size()), kEliminateSelfCrossSettings);
        ASSERT_EQ(found.contours.size(), 2u);
        const auto& last = found.contours[1];
        const Outcome o = RunExport(kSelfCross, *trace);
        ASSERT_TRUE(o.wrote);
        ASSERT_EQ(o.outline.size(), last.size());
        for (size_t k = 0; k < last.size(); ++k) {
            EXPECT_EQ(o.outline[k].x, last[k].x + found.frame.originX);
            EXPECT_EQ(o.outline[k].y, last[k].y + found.frame.originY);
        }
        // Listed second, the small square wins over the big one.
        if (trace == &kSmallListedSecond) {
            EXPECT_TRUE(Inside(o.outline, {61, -8}, {95, 42}));
        }
    }
}

// The choice with each strategy's scorer; both must agree.
long Choose(const FoundContours& found, const RebuildParameters& p) {
    canvas::Scorer onCanvas(found, p.score);
    runs::Scorer onRuns(found, p.score);
    const long chosen = ChooseContour(found, p, onCanvas);
    EXPECT_EQ(ChooseContour(found, p, onRuns), chosen) << "the strategies' scorers disagree";
    return chosen;
}

// The one-pixel anti-aliased outline of a trace stays one piece, so the
// choice by outline length is shown on contours given directly.
TEST(RebuildProcedure, LineAAScoresByOutlineLengthNotArea) {
    FoundContours found{Frame{0, 0, 200, 60}, {}};
    std::vector<cv::Point> square, line;  // 25x25 square: area 625, outline 96
    for (int i = 0; i < 24; ++i) square.emplace_back(10 + i, 10);
    for (int i = 0; i < 24; ++i) square.emplace_back(34, 10 + i);
    for (int i = 0; i < 24; ++i) square.emplace_back(34 - i, 34);
    for (int i = 0; i < 24; ++i) square.emplace_back(10, 34 - i);
    for (int i = 0; i < 150; ++i) line.emplace_back(40 + i, 50);  // 1x150: area 150, outline 298
    for (int i = 148; i > 0; --i) line.emplace_back(40 + i, 50);
    found.contours = {square, line};
    EXPECT_EQ(Choose(found, kLineAASettings), 1);
    EXPECT_EQ(Choose(found, kPointByPointSettings), 0);
    found.contours = {line, square};
    EXPECT_EQ(Choose(found, kLineAASettings), 0);
    EXPECT_EQ(Choose(found, kPointByPointSettings), 1);
}

// Traced regions join their threads at different places, so exact ties are
// shown on contours given directly: two translated copies of one outline.
TEST(RebuildProcedure, EqualScoresGoToTheFirstListedUnderLargestScore) {
    FoundContours found{Frame{0, 0, 100, 40}, {}};
    std::vector<cv::Point> a, b;
    for (int i = 0; i < 10; ++i) a.emplace_back(5 + i, 5);
    for (int i = 0; i < 10; ++i) a.emplace_back(15, 5 + i);
    for (int i = 0; i < 10; ++i) a.emplace_back(15 - i, 15);
    for (int i = 0; i < 10; ++i) a.emplace_back(5, 15 - i);
    for (const cv::Point& p : a) b.push_back(p + cv::Point(60, 3));
    found.contours = {a, b, a};
    EXPECT_EQ(Choose(found, kPointByPointSettings), 0);
    EXPECT_EQ(Choose(found, kLineAASettings), 0);
    EXPECT_EQ(Choose(found, kEliminateSelfCrossSettings), 2);
    found.contours = {};
    EXPECT_EQ(Choose(found, kPointByPointSettings), -1);
    EXPECT_EQ(Choose(found, kEliminateSelfCrossSettings), -1);
}

// Scores of regions larger than 2^31 pixels are counted in bands; small
// bands show the banding counts every pixel once.
TEST(RebuildProcedure, WideCountCountsEveryPixelOnceWhateverTheBand) {
    Rng rng(5);
    for (int i = 0; i < 50; ++i) {
        cv::Mat m = cv::Mat::zeros(Uniform(rng, 1, 40), Uniform(rng, 1, 40), CV_8UC1);
        for (int k = 0, n = Uniform(rng, 0, 300); k < n; ++k) {
            const int y = Uniform(rng, 0, m.rows - 1), x = Uniform(rng, 0, m.cols - 1);
            m.at<uchar>(y, x) = uchar(Uniform(rng, 1, 255));
        }
        for (const int64_t band : {int64_t{1}, int64_t{7}, int64_t{m.cols}, int64_t{m.cols} * 3 + 1,
                                   int64_t{INT_MAX}}) {
            EXPECT_EQ(canvas::CountNonZeroWide(m, band), cv::countNonZero(m)) << "band " << band;
        }
    }
}

TEST(RebuildExports, OutlinesAreClosedNeighbourChainsInsideTheWidenedBox) {
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    int written = 0;
    for (int i = 0; i < 60 * kinds; ++i) {
        const uint32_t seed = 777000 + uint32_t(i);
        Rng rng(seed);
        const Trace trace = GenerateTrace(rng, i % kinds);
        const BoundingBox box = GetPointsBoundingBox(trace.data(), int32_t(trace.size()));
        for (const auto& e : kAllExports) {
            SCOPED_TRACE(std::string(e.name) + " on a " + kTraceKinds[i % kinds] + " trace, seed " +
                         std::to_string(seed));
            const Outcome o = RunExport(e, trace);
            ASSERT_EQ(o.result, 1);
            ASSERT_TRUE(o.pastUntouched);
            if (!o.wrote) continue;
            ++written;
            ASSERT_FALSE(o.outline.empty());
            const int m = e.settings.margin;
            ASSERT_TRUE(Inside(o.outline, {box.minX - m, box.minY - m}, {box.maxX + m, box.maxY + m}));
            for (size_t k = 0; k < o.outline.size() && o.outline.size() > 1; ++k) {
                const Point p = o.outline[k], q = o.outline[(k + 1) % o.outline.size()];
                ASSERT_TRUE(std::abs(p.x - q.x) <= 1 && std::abs(p.y - q.y) <= 1 &&
                            (p.x != q.x || p.y != q.y))
                    << "step " << k << " of " << o.outline.size();
            }
            ASSERT_FALSE(CrossesItself(o.outline));
        }
    }
    EXPECT_GT(written, 60 * kinds);  // the checks above saw real outlines
}

TEST(RebuildExports, SelfCrossingTracesComeBackWithoutCrossings) {
    // The crossing check itself: a bow-tie chain crosses, a square does not.
    EXPECT_TRUE(CrossesItself({{0, 0}, {1, 1}, {2, 2}, {2, 1}, {2, 0}, {1, 1}, {0, 2}, {0, 1}}));
    EXPECT_TRUE(CrossesItself({{0, 0}, {1, 1}, {1, 0}, {0, 1}}));
    EXPECT_FALSE(CrossesItself({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}));

    const Trace eight{{0, 0}, {60, 40}, {60, 0}, {0, 40}};
    const Trace star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    for (const Trace* trace : {&eight, &star}) {
        for (const auto& e : kAllExports) {
            SCOPED_TRACE(std::string(e.name) + (trace == &eight ? ", figure eight" : ", star"));
            const Outcome o = RunExport(e, *trace);
            ASSERT_EQ(o.result, 1);
            ASSERT_TRUE(o.wrote);
            EXPECT_GT(o.outline.size(), 100u);
            EXPECT_FALSE(CrossesItself(o.outline));
        }
    }
}

TEST(RebuildExports, TranslationMovesEveryPointAndKeepsTheCount) {
    const Trace base = TwoSquares(30, 9, 20);
    Rng rng(4242);
    const Trace hand = HandTrace(rng);
    const Point offsets[] = {{1, 0}, {0, -1}, {-1000003, 77}, {123456, -654321}, {-5, -5}};
    for (const Trace* trace : {&base, &hand}) {
        for (const auto& e : kAllExports) {
            const Outcome ref = RunExport(e, *trace);
            ASSERT_TRUE(ref.wrote);
            for (const Point d : offsets) {
                SCOPED_TRACE(std::string(e.name) + ", offset " + std::to_string(d.x) + "," +
                             std::to_string(d.y));
                Trace moved = *trace;
                Translate(moved, d.x, d.y);
                const Outcome o = RunExport(e, moved);
                ASSERT_TRUE(o.wrote);
                ASSERT_EQ(o.outline.size(), ref.outline.size());
                for (size_t k = 0; k < o.outline.size(); ++k) {
                    ASSERT_EQ(o.outline[k].x, ref.outline[k].x + d.x);
                    ASSERT_EQ(o.outline[k].y, ref.outline[k].y + d.y);
                }
            }
        }
    }
}

TEST(RebuildExports, OutputMayBeTheInputArray) {
    Rng rng(99);
    const Trace trace = FigureEight(rng);
    for (const auto& e : kAllExports) {
        SCOPED_TRACE(e.name);
        const Outcome separate = RunExport(e, trace);
        ASSERT_TRUE(separate.wrote);
        std::vector<Point> shared(separate.outline.size() + trace.size() + 4);
        std::copy(trace.begin(), trace.end(), shared.begin());
        int32_t outCount = -1;
        ASSERT_EQ(e.call(shared.data(), int32_t(trace.size()), shared.data(), &outCount), 1);
        ASSERT_EQ(outCount, int32_t(separate.outline.size()));
        for (size_t k = 0; k < separate.outline.size(); ++k) {
            EXPECT_EQ(shared[k].x, separate.outline[k].x);
            EXPECT_EQ(shared[k].y, separate.outline[k].y);
        }
    }
}

bool SameOutcome(const Outcome& a, const Outcome& b) {
    const auto samePoint = [](Point p, Point q) { return p.x == q.x && p.y == q.y; };
    return a.result == b.result && a.wrote == b.wrote && a.outline.size() == b.outline.size() &&
           std::equal(a.outline.begin(), a.outline.end(), b.outline.begin(), samePoint);
}

TEST(RebuildExports, CallsOnSeveralThreadsAtOnceAnswerAsAlone) {
    std::vector<Trace> traces;
    for (int i = 0; i < 48; ++i) {
        Rng rng(31000 + uint32_t(i));
        traces.push_back(GenerateTrace(rng, i % 8));
    }
    std::vector<std::vector<Outcome>> alone(traces.size());
    for (size_t i = 0; i < traces.size(); ++i) {
        for (const auto& e : kAllExports) alone[i].push_back(RunExport(e, traces[i]));
    }
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (size_t i = size_t(t); i < traces.size() + size_t(t); ++i) {
                    const size_t k = i % traces.size();
                    for (size_t e = 0; e < 3; ++e) {
                        const Outcome o = RunExport(kAllExports[e], traces[k]);
                        const Outcome& a = alone[k][e];
                        mismatches[size_t(t)] += SameOutcome(o, a) ? 0 : 1;
                    }
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

TEST(RebuildExports, RefusalsAnswerZeroAndLeaveTheOutputsUntouched) {
    const Trace square{{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    struct Case {
        const char* what;
        Trace trace;
        int32_t count;
        bool nullPoints, nullOut, nullCount;
    };
    const Case cases[] = {
        {"count 0", square, 0, false, false, false},
        {"count -5", square, -5, false, false, false},
        {"count INT_MIN", square, INT_MIN, false, false, false},
        {"null points", square, 4, true, false, false},
        {"null outPoints", square, 4, false, true, false},
        {"null outCount", square, 4, false, false, true},
        {"width overflows int32", {{INT_MIN, 0}, {INT_MAX, 0}}, 2, false, false, false},
        {"height overflows int32", {{0, -2}, {0, INT_MAX}}, 2, false, false, false},
        {"margin pushes the corner past INT_MAX", {{0, INT_MAX - 3}, {5, INT_MAX}}, 2, false, false,
         false},
        {"margin pushes the corner below INT_MIN", {{INT_MIN, 0}, {INT_MIN + 9, 9}}, 2, false, false,
         false},
    };
    for (const auto& e : kAllExports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", " + c.what);
            std::vector<Point> out = PatternBuffer<Point>(64);
            int32_t outCount;
            FillPattern(&outCount);
            EXPECT_EQ(e.call(c.nullPoints ? nullptr : c.trace.data(), c.count,
                             c.nullOut ? nullptr : out.data(), c.nullCount ? nullptr : &outCount),
                      0);
            EXPECT_TRUE(HoldsPattern(&outCount));
            EXPECT_TRUE(HoldsPattern(out.data(), out.size()));
        }
    }
}

TEST(RebuildExports, ABoxLargerThanAnyCanvasIsRebuiltFromItsOutline) {
    // A 200000 x 200000 box needs 40 GB for the working canvas alone; the
    // runs strategy needs memory for the outline only.
    constexpr int32_t side = 200000;
    const Trace huge{{0, 0}, {side - 1, 0}, {side - 1, side - 1}, {0, side - 1}};
    const size_t room = 8 * size_t(side) + 64;
    for (const auto& e : kAllExports) {
        SCOPED_TRACE(e.name);
        std::vector<Point> out = PatternBuffer<Point>(room);
        int32_t outCount;
        FillPattern(&outCount);
        const uint64_t peakBefore = PeakResidentBytes();
        ASSERT_EQ(e.call(huge.data(), int32_t(huge.size()), out.data(), &outCount), 1);
        EXPECT_LT(PeakResidentBytes(), peakBefore + kResidentGrowthFactor * (uint64_t{64} << 20));
        // About the square's border: four sides, corners cut by the median.
        ASSERT_GT(outCount, 4 * (side - 20));
        ASSERT_LT(outCount, 4 * (side + 20));
        const int32_t m = e.settings.margin;
        for (int32_t k = 0; k < outCount; ++k) {
            const Point p = out[size_t(k)], q = out[size_t((k + 1) % outCount)];
            ASSERT_TRUE(p.x >= -m && p.x < side + m && p.y >= -m && p.y < side + m) << "point " << k;
            ASSERT_EQ(std::max(std::abs(p.x - q.x), std::abs(p.y - q.y)), 1) << "point " << k;
        }
        EXPECT_TRUE(HoldsPattern(out.data() + outCount, room - size_t(outCount)));
    }
}

TEST(RebuildExports, ATraceTooCostlyForEitherPathIsRefusedWithoutAllocating) {
    // Sides zigzagging across a 400000 x 400000 box: 160 GB of canvas, or
    // some 50 GB of side pixels on the runs strategy.
    Trace zigzag;
    for (int32_t i = 0; i < 6000; ++i) zigzag.push_back(Point{i % 2 == 0 ? 0 : 399999, i * 66});
    const uint64_t peakBefore = PeakResidentBytes();
    for (const auto& e : kAllExports) {
        SCOPED_TRACE(e.name);
        std::vector<Point> out = PatternBuffer<Point>(16);
        int32_t outCount;
        FillPattern(&outCount);
        EXPECT_EQ(e.call(zigzag.data(), int32_t(zigzag.size()), out.data(), &outCount), 0);
        EXPECT_TRUE(HoldsPattern(&outCount));
        EXPECT_TRUE(HoldsPattern(out.data(), out.size()));
    }
    EXPECT_LT(PeakResidentBytes(), peakBefore + (uint64_t{64} << 20));
}

}  // namespace
