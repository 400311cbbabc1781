// The row-by-row pixel count against OpenCV's own filled drawing on a
// canvas, so that a change in the dependency's fill rule is caught.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "raster/scan_line_area.hpp"
#include "support/trace_generators.hpp"

using falvoret::ScanLineArea;

namespace {

using Polygon = falvoret_test::Trace;
using falvoret_test::Rng;
using falvoret_test::Uniform;

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// Pixels that drawContours sets for `polygon` filled with `lineType`, on a
// zeroed canvas of the polygon's box.
int CanvasArea(const Polygon& polygon, int lineType) {
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const Point p : polygon) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    std::vector<std::vector<cv::Point>> list(1);
    for (const Point p : polygon) list[0].emplace_back(p.x - minX, p.y - minY);
    cv::Mat canvas = cv::Mat::zeros(maxY - minY + 1, maxX - minX + 1, CV_8UC1);
    cv::drawContours(canvas, list, 0, cv::Scalar(255), cv::FILLED, lineType);
    return cv::countNonZero(canvas);
}

// Polygon kinds, each in a box of at most a few hundred pixels so that the
// canvas stays cheap; `Placed` moves some far out.
Polygon Convex(Rng& rng) {
    const int n = Uniform(rng, 3, 40), rx = Uniform(rng, 1, 150), ry = Uniform(rng, 1, 150);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(Uniform(rng, 0, 62831) / 10000.0);
    std::sort(angles.begin(), angles.end());
    Polygon p;
    for (const double a : angles) {
        p.push_back({int(std::lround(rx * std::cos(a))), int(std::lround(ry * std::sin(a)))});
    }
    return p;
}

Polygon SelfCrossing(Rng& rng) {
    const int n = Uniform(rng, 3, 60), w = Uniform(rng, 1, 300), h = Uniform(rng, 1, 300);
    Polygon p;
    for (int i = 0; i < n; ++i) p.push_back({Uniform(rng, 0, w), Uniform(rng, 0, h)});
    return p;
}

Polygon Collinear(Rng& rng) {
    // Points on one line, in any order: a polygon with no inside.
    const int dx = Uniform(rng, -7, 7), dy = Uniform(rng, -7, 7), n = Uniform(rng, 2, 12);
    Polygon p;
    for (int i = 0; i < n; ++i) {
        const int t = Uniform(rng, -30, 30);
        p.push_back({t * dx, t * dy});
    }
    return p;
}

Polygon AxisAligned(Rng& rng) {
    // A staircase of horizontal and vertical sides, some of zero length.
    Polygon p{{0, 0}};
    const int n = Uniform(rng, 2, 30);
    for (int i = 0; i < n; ++i) {
        Point q = p.back();
        (i % 2 == 0 ? q.x : q.y) += Uniform(rng, -40, 40);
        p.push_back(q);
    }
    return p;
}

Polygon Tiny(Rng& rng) {
    // One to four points within a 3 x 3 box, repeats included.
    Polygon p;
    const int n = Uniform(rng, 1, 4);
    for (int i = 0; i < n; ++i) p.push_back({Uniform(rng, 0, 2), Uniform(rng, 0, 2)});
    return p;
}

Polygon ThinDiagonal(Rng& rng) {
    // Long sides of every slope, a pixel or two apart.
    const int len = Uniform(rng, 50, 2000), lean = Uniform(rng, 0, len);
    const bool steep = Uniform(rng, 0, 1) == 1;
    const int sx = Uniform(rng, 0, 1) ? 1 : -1;
    Point far = steep ? Point{sx * lean, len} : Point{sx * len, lean};
    Polygon p{{0, 0}, far, {far.x + Uniform(rng, -2, 2), far.y + Uniform(rng, -2, 2)}};
    if (Uniform(rng, 0, 1)) p.push_back({Uniform(rng, -2, 2), Uniform(rng, -2, 2)});
    return p;
}

Polygon Star(Rng& rng) {
    // Spikes: many crossings per row, sides of every slope.
    const int n = Uniform(rng, 5, 25), r = Uniform(rng, 20, 200);
    Polygon p;
    for (int i = 0; i < 2 * n; ++i) {
        const double a = M_PI * i / n;
        const double rr = i % 2 ? r * Uniform(rng, 5, 40) / 100.0 : r;
        p.push_back({int(std::lround(rr * std::cos(a))), int(std::lround(rr * std::sin(a)))});
    }
    return p;
}

Polygon TracedChain(Rng& rng) {
    // An outline as findContours hands it to the rebuild's scoring: one
    // point per boundary pixel.
    cv::Mat blob = cv::Mat::zeros(80, 80, CV_8UC1);
    for (int i = 0; i < 6; ++i) {
        cv::circle(blob, {Uniform(rng, 10, 70), Uniform(rng, 10, 70)}, Uniform(rng, 1, 15),
                   cv::Scalar(255), cv::FILLED);
    }
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(blob, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    Polygon p;
    for (const cv::Point q : found[size_t(Uniform(rng, 0, int(found.size()) - 1))]) {
        p.push_back({q.x, q.y});
    }
    return p;
}

Polygon TallSliver(Rng& rng) {
    // Sides over 65536 rows and more: there the truncated fixed-point slope
    // has drifted by more than a pixel from the exact one, past what the
    // side's own line covers.
    const int h = Uniform(rng, 70000, 200000), w = Uniform(rng, 1, 40);
    Polygon p{{0, 0}, {Uniform(rng, -w, w), h}};
    const int n = Uniform(rng, 0, 3);
    for (int i = 0; i < n; ++i) p.push_back({Uniform(rng, -w, w), Uniform(rng, 0, h)});
    return p;
}

Polygon Scribble(Rng& rng) {
    // Hundreds of sides across every row: the rows' long sorts.
    return falvoret_test::Scribble(rng, {100, 400}, {20, 200});
}

Polygon CrossingSliver(Rng& rng) {
    // Two long sides that pass each other once (a bow-tie), or nearly do:
    // the fill's crossings swap places within a band of two sides.
    const int h = Uniform(rng, 600, 20000), w = Uniform(rng, 0, 60);
    const int a = Uniform(rng, -w, w), b = Uniform(rng, -w, w);
    return {{0, 0}, {a, h}, {a + Uniform(rng, -3, 3), h}, {Uniform(rng, -3, 3), Uniform(rng, 0, 2)}, {b, 0}};
}

Polygon Comb(Rng& rng) {
    // Teeth a pixel or two apart over many rows: hundreds of sides on every
    // row, all in order, their lines touching one another.
    const int teeth = Uniform(rng, 2, 120), h = Uniform(rng, 20, 900), pitch = Uniform(rng, 1, 4);
    const int lean = Uniform(rng, -30, 30);
    Polygon p;
    for (int t = 0; t < teeth; ++t) {
        p.push_back({t * pitch, 0});
        p.push_back({t * pitch + lean, h + Uniform(rng, 0, 3)});
    }
    p.push_back({teeth * pitch, Uniform(rng, -5, 0)});
    return p;
}

Polygon ManySpikes(Rng& rng) {
    // Spikes by the hundred around one centre: sides of every slope that
    // meet near the middle.
    return falvoret_test::SpikyStar(rng, {50, 300}, {100, 400}, 8);
}

using Kind = Polygon (*)(Rng&);
const struct {
    const char* name;
    Kind make;
    int count;
} kKinds[] = {{"convex", Convex, 1600},         {"self-crossing", SelfCrossing, 1600},
              {"collinear", Collinear, 1600},   {"axis-aligned", AxisAligned, 1600},
              {"tiny", Tiny, 1600},             {"thin diagonal", ThinDiagonal, 1600},
              {"star", Star, 1600},             {"traced chain", TracedChain, 1600},
              {"tall sliver", TallSliver, 150},   {"scribble", Scribble, 200},
              {"crossing sliver", CrossingSliver, 400}, {"comb", Comb, 200},
              {"many spikes", ManySpikes, 100}};

// Moves the polygon somewhere in int32: near the origin, or against either
// end (its box touching INT_MIN or INT_MAX).
void Place(Rng& rng, Polygon& p) {
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (const Point q : p) {
        minX = std::min<int64_t>(minX, q.x), maxX = std::max<int64_t>(maxX, q.x);
        minY = std::min<int64_t>(minY, q.y), maxY = std::max<int64_t>(maxY, q.y);
    }
    int64_t dx = Uniform(rng, -1000, 1000), dy = Uniform(rng, -1000, 1000);
    switch (Uniform(rng, 0, 3)) {
        case 1: dx = INT_MIN - minX; break;
        case 2: dy = INT_MAX - maxY; break;
        case 3: dx = INT_MAX - maxX, dy = INT_MIN - minY; break;
        default: break;
    }
    for (Point& q : p) q = {int32_t(q.x + dx), int32_t(q.y + dy)};
}

std::string Describe(const Polygon& p) {
    std::ostringstream s;
    for (const Point q : p) s << "(" << q.x << "," << q.y << ")";
    return s.str();
}

TEST(ScanLineArea, EqualsTheCanvasDrawingOnRandomPolygonsOfEveryKind) {
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Rng rng(20261223);
        int mismatches = 0;
        for (int i = 0; i < kind.count && mismatches < 3; ++i) {
            Polygon p = kind.make(rng);
            const int want = CanvasArea(p, cv::LINE_8);
            Place(rng, p);
            const int64_t got = ScanLineArea(p.data(), p.size(), kNoLimit);
            if (got != want) {
                ++mismatches;
                ADD_FAILURE() << "scan lines " << got << ", canvas " << want << " for "
                              << Describe(p);
            }
        }
    }
}

TEST(ScanLineArea, EqualsTheCanvasDrawingOnEverySmallPolygon) {
    // Every triangle on a 4 x 4 grid and every quadrilateral on a 3 x 3
    // one: all the ways a few short sides meet, touch, cross and repeat.
    int mismatches = 0;
    const auto check = [&](const Polygon& p) {
        const int want = CanvasArea(p, cv::LINE_8);
        const int64_t got = ScanLineArea(p.data(), p.size(), kNoLimit);
        if (got != want && ++mismatches <= 3) {
            ADD_FAILURE() << "scan lines " << got << ", canvas " << want << " for " << Describe(p);
        }
    };
    for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
            for (int c = 0; c < 16; ++c) check({{a % 4, a / 4}, {b % 4, b / 4}, {c % 4, c / 4}});
        }
    }
    for (int code = 0; code < 9 * 9 * 9 * 9; ++code) {
        Polygon p;
        for (int k = 0, v = code; k < 4; ++k, v /= 9) p.push_back({v % 9 % 3, v % 9 / 3});
        check(p);
    }
    EXPECT_EQ(mismatches, 0);
}

// Few-sided polygons hundreds of thousands of rows tall, counted with
// their two-side bands taken by floor-sums and row by row.
Polygon TallFewSided(Rng& rng) {
    const int h = Uniform(rng, 1000, 400000), w = Uniform(rng, 0, 3000);
    Polygon p{{0, 0}, {Uniform(rng, -w, w), h}};
    const int n = Uniform(rng, 0, 4);
    for (int i = 0; i < n; ++i) p.push_back({Uniform(rng, -w, w), Uniform(rng, 0, h)});
    if (Uniform(rng, 0, 3) == 0) p.push_back({p[1].x + Uniform(rng, -2, 2), p[1].y});
    return p;
}

TEST(ScanLineArea, TwoSideBandsCountAsRowByRow) {
    Rng rng(4099);
    for (int i = 0; i < 300; ++i) {
        Polygon p = i % 2 ? TallFewSided(rng) : CrossingSliver(rng);
        Place(rng, p);
        const int64_t byRows = ScanLineArea(p.data(), p.size(), kNoLimit, INT64_MAX);
        EXPECT_EQ(ScanLineArea(p.data(), p.size(), kNoLimit), byRows) << Describe(p);
        // Every band, however short.
        EXPECT_EQ(ScanLineArea(p.data(), p.size(), kNoLimit, 1), byRows) << Describe(p);
    }
}

TEST(ScanLineArea, CountsASliverOfTheLargestHeightExactly) {
    // A box 2^31 - 1 rows tall is refused; one row less is counted, by
    // bands. Two columns wide and straight: two pixels on each of its
    // 2^31 - 1 rows.
    constexpr int32_t kTop = 0;
    const Polygon bar{{0, kTop}, {0, INT32_MAX - 1}, {1, INT32_MAX - 1}, {1, kTop}};
    EXPECT_EQ(ScanLineArea(bar.data(), bar.size(), kNoLimit), 2 * int64_t{INT32_MAX});
    const Polygon tooTall{{0, 0}, {0, INT32_MAX}, {1, INT32_MAX}};
    EXPECT_THROW(ScanLineArea(tooTall.data(), tooTall.size(), kNoLimit), std::length_error);
}

TEST(ScanLineArea, LineTypeZeroDrawsAsEightConnected) {
    // The rebuilds score with LINE_8; DrawingSettings takes line type 0 for
    // the same drawing (CountedByScanLines), which holds because OpenCV
    // draws 0 as LINE_8.
    Rng rng(7);
    for (int i = 0; i < 300; ++i) {
        const Polygon p = SelfCrossing(rng);
        EXPECT_EQ(CanvasArea(p, 0), CanvasArea(p, cv::LINE_8)) << Describe(p);
    }
}

TEST(ScanLineArea, StopsOnceTheLimitIsPassed) {
    const Polygon square{{0, 0}, {999, 0}, {999, 999}, {0, 999}};
    EXPECT_EQ(ScanLineArea(square.data(), 4, kNoLimit), 1000000);
    EXPECT_EQ(ScanLineArea(square.data(), 4, 1000000), 1000000);
    const int64_t stopped = ScanLineArea(square.data(), 4, 4500);
    EXPECT_GT(stopped, 4500);
    EXPECT_LE(stopped, 5000);  // within the row that passed the limit
    // Also where the rows are counted a band at a time.
    for (const int64_t bandRows : {int64_t{1}, INT64_MAX}) {
        const int64_t inBand = ScanLineArea(square.data(), 4, 4500, bandRows);
        EXPECT_GT(inBand, 4500);
        EXPECT_LE(inBand, 5000);
    }
}

}  // namespace
