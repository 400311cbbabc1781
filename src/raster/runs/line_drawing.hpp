// The dependency's line and polygon drawing rules, reproduced without a
// canvas: which pixels a segment writes and with what weight, and which
// spans a filled polygon covers. Each rule gives, pixel for pixel, what
// cv::line and cv::drawContours leave on a zeroed 8-bit canvas of the given
// size, so that a drawing can be kept as the few pixels near its sides.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/fill_rule.hpp"
#include "raster/pixel_point.hpp"

namespace falvoret {
namespace runs {

// Fixed-point scale of the anti-aliased drawing: 16 fraction bits (the
// fill's own scale is FillSweep's).
constexpr int kFixedShift = 16;
constexpr int64_t kFixedOne = int64_t{1} << kFixedShift;

// An inclusive run of pixels [x0, x1] on row y.
struct Span {
    int32_t y;
    int32_t x0;
    int32_t x1;
};

// Cuts the segment to the rectangle [0, width) x [0, height) the way the
// dependency does before drawing (in its own 64-bit and double steps, so the
// cut ends, and the slope drawn from them, are the same). False when
// nothing of it is left.
bool ClipSegment(int64_t width, int64_t height, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2);

// The bell of weights across an anti-aliased line, by distance in 1/32 px.
extern const int kBell[64];

// Where a one-pixel anti-aliased segment starts its walk along its major
// axis and how it steps; stepsLeft < 0 when nothing of it is drawn.
struct AntiAliasedWalk {
    bool alongX;         // the major axis is x
    int64_t major;       // pixel along the major axis
    int64_t minor;       // fixed-point position across it, plus half a pixel
    int64_t minorStep;   // per step, truncated
    int stepsLeft;       // steps after this one
    int endWeight[9];    // by min(steps done, 2) * 3 + min(steps left, 2)
    int32_t majorSize;   // canvas extent along the major axis
    int32_t minorSize;   // and across it
};
AntiAliasedWalk PrepareAntiAliasedWalk(int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                       int32_t width, int32_t height);

// Calls f(x, y, alpha), in drawing order, for each write of weight above 0
// that a one-pixel anti-aliased segment between fixed-point ends makes on
// a width x height canvas.
template <class F>
void ForEachAntiAliasedWrite(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t width,
                             int32_t height, F&& f) {
    AntiAliasedWalk w = PrepareAntiAliasedWalk(x1, y1, x2, y2, width, height);
    auto put = [&](int64_t minorPixel, int alpha) {
        if (alpha == 0 || uint64_t(minorPixel) >= uint64_t(w.minorSize)) return;
        if (w.alongX) {
            f(int32_t(w.major), int32_t(minorPixel), alpha);
        } else {
            f(int32_t(minorPixel), int32_t(w.major), alpha);
        }
    };
    for (int done = 0; w.stepsLeft >= 0; ++w.major, w.minor += w.minorStep, ++done, --w.stepsLeft) {
        if (uint64_t(w.major) >= uint64_t(w.majorSize)) continue;
        const int64_t first = (w.minor >> kFixedShift) - 1;
        const int weight = w.endWeight[(done >= 2 ? 2 : done) * 3 + (w.stepsLeft >= 2 ? 2 : w.stepsLeft)];
        const int dist = int((w.minor >> (kFixedShift - 5)) & 31);
        put(first, (weight * kBell[dist + 32] >> 8) & 0xff);
        put(first + 1, (weight * kBell[dist] >> 8) & 0xff);
        put(first + 2, (weight * kBell[63 - dist] >> 8) & 0xff);
    }
}

// The value of a pixel holding `value` after one anti-aliased write of 255
// with weight `alpha` (the blend is applied twice per write).
inline int BlendToward255(int value, int alpha) {
    value += ((255 - value) * alpha + 127) >> 8;
    value += ((255 - value) * alpha + 127) >> 8;
    return value;
}

// The fill's sweep over a contour's sides (vertices in integer pixel
// coordinates, last joined to first), its columns moved by minX.
struct ContourFill {
    explicit ContourFill(const std::vector<PixelPoint>& vertices);
    int64_t minX = 0;
    FillSweep sweep{{}, 0};
};

// Calls f(y, x0, x1) for each inclusive span that the filled drawing of the
// closed polygon `vertices` sets on a width x height canvas, row by row
// from the top, left to right on each row, apart from one another:
// FillSweep's spans cut to the canvas. The sides themselves, drawn before
// the fill, are not included.
template <class F>
void ForEachFillSpan(const std::vector<PixelPoint>& vertices, int32_t width, int32_t height, F&& f) {
    ContourFill fill(vertices);
    std::vector<ColumnRun> runs;
    const int64_t end = std::min<int64_t>(fill.sweep.EndRow(), height);
    for (int64_t y = std::max<int64_t>(0, fill.sweep.FirstRow()); y < end; ++y) {
        fill.sweep.Row(y, runs);
        for (const ColumnRun& r : runs) {
            const int64_t x0 = std::max<int64_t>(r.left + fill.minX, 0);
            const int64_t x1 = std::min<int64_t>(r.right + fill.minX, int64_t{width} - 1);
            if (x0 <= x1) f(int32_t(y), int32_t(x0), int32_t(x1));
        }
    }
}

// The same spans appended to `out`.
void AppendFillSpans(const std::vector<PixelPoint>& vertices, int32_t width, int32_t height,
                     std::vector<Span>& out);

// Calls f(a, b) for the segments, in drawing order, that drawContours draws
// for a contour of integer points: with thickness 1 the closed polyline from
// point 0 on; filled, the same preceded by a segment from point 0 to itself.
template <class F>
void ForEachContourSegment(const std::vector<PixelPoint>& contour, bool filled, F&& f) {
    if (contour.empty()) return;
    if (filled) f(contour.front(), contour.front());
    for (size_t i = 0; i + 1 < contour.size(); ++i) f(contour[i], contour[i + 1]);
    f(contour.back(), contour.front());
}

// The same segments as a list.
std::vector<std::pair<PixelPoint, PixelPoint>> ContourSegments(const std::vector<PixelPoint>& contour,
                                                             bool filled);

}  // namespace runs
}  // namespace falvoret
