// The runs strategy's drawing rules against the dependency's own drawing:
// every pixel of every anti-aliased segment, polyline and filled contour the
// same, bit for bit, and the drawing's cut into runs.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "raster/canvas/draw.hpp"
#include "raster/runs/draw.hpp"
#include "raster/runs/line_drawing.hpp"
#include "raster/runs/run_mask.hpp"
#include "raster/scan_line_area.hpp"
#include "support/masks.hpp"

using namespace falvoret::runs;
using namespace falvoret_test;

namespace {

// The first pixel where two canvases differ, as text; empty when equal.
std::string FirstDifference(const cv::Mat& expected, const cv::Mat& actual) {
    for (int y = 0; y < expected.rows; ++y) {
        for (int x = 0; x < expected.cols; ++x) {
            const int e = expected.at<uchar>(y, x), a = actual.at<uchar>(y, x);
            if (e != a) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                       std::to_string(e) + ", got " + std::to_string(a);
            }
        }
    }
    return "";
}

// A one-pixel anti-aliased segment between fixed-point ends, its writes
// blended in drawing order on a zeroed canvas.
cv::Mat PaintSegment(int64_t x1, int64_t y1, int64_t x2, int64_t y2, cv::Size size) {
    cv::Mat canvas = cv::Mat::zeros(size, CV_8UC1);
    ForEachAntiAliasedWrite(x1, y1, x2, y2, size.width, size.height, [&](int32_t x, int32_t y, int alpha) {
        uchar& v = canvas.at<uchar>(y, x);
        v = uchar(BlendToward255(v, alpha));
    });
    return canvas;
}

// A contour's anti-aliased drawing as the runs strategy keeps it: the
// blended sides, row by row, then the fill spans at 255.
cv::Mat PaintContour(const std::vector<cv::Point>& contour, cv::Size size, bool filled) {
    cv::Mat canvas = cv::Mat::zeros(size, CV_8UC1);
    RowWrites writes(contour, size.width, size.height, filled);
    for (int32_t y = writes.FirstRow(); y < writes.EndRow(); ++y) {
        writes.BlendRow(y, [&](int32_t x, int value) { canvas.at<uchar>(y, x) = uchar(value); });
    }
    if (filled) {
        std::vector<Span> fill;
        AppendFillSpans(contour, size.width, size.height, fill);
        for (const Span& s : fill) {
            for (int x = s.x0; x <= s.x1; ++x) canvas.at<uchar>(s.y, x) = 255;
        }
    }
    return canvas;
}

struct SegmentCase {
    const char* what;
    cv::Size canvas;
    cv::Point a, b;
    int shift;  // fraction bits of the end coordinates
};

// Hand-picked sides: each octant, axis-parallel and diagonal, a point, very
// short and very long sides, ends on and off the canvas and off the pixel
// grid.
const SegmentCase kSegmentCases[] = {
    {"point", {9, 9}, {4, 4}, {4, 4}, 0},
    {"one step east", {9, 9}, {4, 4}, {5, 4}, 0},
    {"one step north-east", {9, 9}, {4, 4}, {5, 3}, 0},
    {"horizontal", {40, 7}, {2, 3}, {37, 3}, 0},
    {"vertical", {7, 40}, {3, 38}, {3, 1}, 0},
    {"diagonal down-left", {30, 30}, {28, 1}, {1, 28}, 0},
    {"octant 1", {50, 50}, {3, 5}, {47, 20}, 0},
    {"octant 2", {50, 50}, {3, 5}, {20, 47}, 0},
    {"octant 3", {50, 50}, {47, 5}, {30, 47}, 0},
    {"octant 4", {50, 50}, {47, 5}, {3, 20}, 0},
    {"octant 5", {50, 50}, {47, 47}, {3, 30}, 0},
    {"octant 6", {50, 50}, {47, 47}, {30, 3}, 0},
    {"octant 7", {50, 50}, {3, 47}, {20, 3}, 0},
    {"octant 8", {50, 50}, {3, 47}, {47, 30}, 0},
    {"both ends off the canvas", {30, 20}, {-15, -7}, {50, 33}, 0},
    {"one end off the canvas", {30, 20}, {10, 10}, {10, 400}, 0},
    {"passing beside the canvas", {30, 20}, {-5, -40}, {-1, 60}, 0},
    {"along the top edge", {30, 20}, {-4, 0}, {40, 0}, 0},
    {"quarter-pixel ends", {30, 30}, {13, 21}, {97, 50}, 2},
    {"ends off the grid", {30, 30}, {100000, 300000}, {1500000, 1000}, 16},
    {"very long, shallow", {30000, 6}, {0, 1}, {29999, 4}, 0},
    {"very long, steep", {6, 30000}, {4, 29999}, {1, 0}, 0},
};

TEST(RowDrawing, AntiAliasedSidesMatchTheDependencyOnHandPickedSegments) {
    for (const SegmentCase& c : kSegmentCases) {
        cv::Mat expected = cv::Mat::zeros(c.canvas, CV_8UC1);
        cv::line(expected, c.a, c.b, cv::Scalar(255), 1, cv::LINE_AA, c.shift);
        const int64_t up = int64_t{1} << (kFixedShift - c.shift);
        EXPECT_EQ(FirstDifference(expected, PaintSegment(c.a.x * up, c.a.y * up, c.b.x * up, c.b.y * up, c.canvas)), "")
            << c.what;
    }
}

// Random segments on small canvases, ends reaching well past every edge and
// with any number of fraction bits.
TEST(RowDrawing, SidesMatchTheDependencyOnRandomSegments) {
    for (uint32_t seed = 1; seed <= 600000; ++seed) {
        Rng rng(seed);
        const cv::Size size(Uniform(rng, 1, 40), Uniform(rng, 1, 40));
        const int shift = Uniform(rng, 0, 3) == 0 ? Uniform(rng, 0, 16) : 0;
        const int reach = 60 << shift;
        const cv::Point a(Uniform(rng, -reach / 2, reach), Uniform(rng, -reach / 2, reach));
        const cv::Point b = Uniform(rng, 0, 4) == 0
                                ? a + cv::Point(Uniform(rng, -3, 3), Uniform(rng, -3, 3))
                                : cv::Point(Uniform(rng, -reach / 2, reach), Uniform(rng, -reach / 2, reach));
        cv::Mat expected = cv::Mat::zeros(size, CV_8UC1);
        cv::line(expected, a, b, cv::Scalar(255), 1, cv::LINE_AA, shift);
        const int64_t up = int64_t{1} << (kFixedShift - shift);
        ASSERT_EQ(FirstDifference(expected, PaintSegment(a.x * up, a.y * up, b.x * up, b.y * up, size)), "")
            << "anti-aliased, seed " << seed;
    }
}

// A trace moved into a canvas of its box plus `margin`, as the rebuilds
// draw it.
std::vector<cv::Point> IntoFrame(const Trace& t, int margin, cv::Size* size) {
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (const Point& p : t) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *size = cv::Size(maxX - minX + 1 + 2 * margin, maxY - minY + 1 + 2 * margin);
    std::vector<cv::Point> shifted;
    for (const Point& p : t) shifted.emplace_back(p.x - minX + margin, p.y - minY + margin);
    return shifted;
}

// Whole contours: sides blended over one another at sharp vertices and
// crossings, in the dependency's order, then the fill.
TEST(RowDrawing, ContoursMatchDrawContoursOnGeneratedTraces) {
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * 500; ++i) {
        const uint32_t seed = 7100000 + uint32_t(i);
        const int kind = i % kinds;
        Rng rng(seed);
        const Trace trace = GenerateTrace(rng, kind);
        const int margin = Uniform(rng, 0, 2) == 0 ? 0 : Uniform(rng, 1, 11);
        cv::Size size;
        const std::vector<std::vector<cv::Point>> contour{IntoFrame(trace, margin, &size)};
        for (const bool filled : {true, false}) {
            cv::Mat expected = cv::Mat::zeros(size, CV_8UC1);
            cv::drawContours(expected, contour, 0, cv::Scalar(255), filled ? cv::FILLED : 1, cv::LINE_AA);
            ASSERT_EQ(FirstDifference(expected, PaintContour(contour[0], size, filled)), "")
                << (filled ? "filled" : "outline") << " drawing of a " << kTraceKinds[kind]
                << " trace, seed " << seed;
            // And the canvas strategy's own drawing of the trace.
            cv::Mat drawn = cv::Mat::zeros(size, CV_8UC1);
            falvoret::canvas::DrawTrace(drawn, contour[0], {filled ? falvoret::kFilled : 1, falvoret::kLineTypeAA});
            ASSERT_EQ(FirstDifference(expected, drawn), "")
                << (filled ? "filled" : "outline") << " canvas drawing of a " << kTraceKinds[kind]
                << " trace, seed " << seed;
            cv::Mat cut;
            cv::threshold(expected, cut, 128, 255, cv::THRESH_BINARY);
            ASSERT_EQ(FirstDifference(cut, ToCanvas(DrawCutOnRows(contour[0], size.width, size.height, filled))), "")
                << (filled ? "filled" : "outline") << " cut by rows of a " << kTraceKinds[kind] << " trace, seed " << seed;
            ASSERT_EQ(FirstDifference(cut, ToCanvas(DrawCutOnCanvas(contour[0], size.width, size.height, filled))), "")
                << (filled ? "filled" : "outline") << " cut on a canvas of a " << kTraceKinds[kind] << " trace, seed " << seed;
            if (!filled) {
                ASSERT_EQ(AntiAliasedOutlinePixelCount(contour[0], size.width, size.height),
                          cv::countNonZero(expected))
                    << "outline count of a " << kTraceKinds[kind] << " trace, seed " << seed;
            }
        }
        cv::Mat expected = cv::Mat::zeros(size, CV_8UC1);
        cv::drawContours(expected, contour, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        // The runs strategy scores filled drawings with the row count.
        constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
        ASSERT_EQ(falvoret::ScanLineArea(contour[0].data(), contour[0].size(), kNoLimit),
                  cv::countNonZero(expected))
            << "filled count of a " << kTraceKinds[kind] << " trace, seed " << seed;
    }
}

}  // namespace
