#include "raster/runs/draw.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "raster/runs/run_mask.hpp"

namespace falvoret {
namespace runs {
namespace {

// Up to this many steps, a flat side's rows are counted step by step
// rather than by dividing out each minor pixel's steps.
constexpr int64_t kShortSide = 8;

}  // namespace

RowWrites::RowWrites(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled) {
    if (contour.empty()) return;
    // Every write lands within two rows of a side's end rows, and within
    // two columns of its end columns.
    int64_t lo = contour.front().y, hi = lo, left = contour.front().x, right = left;
    for (const PixelPoint& p : contour) {
        lo = std::min<int64_t>(lo, p.y);
        hi = std::max<int64_t>(hi, p.y);
        left = std::min<int64_t>(left, p.x);
        right = std::max<int64_t>(right, p.x);
    }
    firstRow_ = int32_t(std::max<int64_t>(0, lo - 2));
    const int32_t endRow = int32_t(std::min<int64_t>(height, hi + 3));
    if (endRow <= firstRow_) return;
    auto walk = [&](auto&& onWrite) {
        ForEachContourSegment(contour, filled, [&](const PixelPoint& a, const PixelPoint& b) {
            ForEachAntiAliasedWrite(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                    int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width,
                                    height, onWrite);
        });
    };
    const int64_t columns = std::max(width, 0);
    firstColumn_ = int32_t(std::clamp<int64_t>(left - 2, 0, columns));
    const int64_t endColumn = std::clamp<int64_t>(right + 3, firstColumn_, columns);
    const int32_t rows = endRow - firstRow_;
    // The bound: each step writes at most three pixels, on its major row
    // (a side steep or more) or on the three rows from its minor pixel less
    // one (a flatter side), counted as a difference array by row.
    std::vector<int64_t> room(size_t(rows) + 1, 0);
    const auto addRows = [&](int64_t top, int64_t bottom, int64_t n) {  // rows [top, bottom)
        top = std::max<int64_t>(top - firstRow_, 0);
        bottom = std::min<int64_t>(bottom - firstRow_, rows);
        if (top >= bottom) return;
        room[size_t(top)] += n;
        room[size_t(bottom)] -= n;
    };
    // Steps that share a minor pixel write the same three rows.
    const auto addFlat = [&](int64_t minor, int64_t minorStep, int64_t steps) {
        if (steps <= kShortSide) {
            // Step by step, with no division.
            int64_t pixel = minor >> kFixedShift, same = 0;
            for (int64_t k = 0; k < steps; ++k, minor += minorStep) {
                if ((minor >> kFixedShift) != pixel) {
                    addRows(pixel - 1, pixel + 2, same);
                    pixel = minor >> kFixedShift;
                    same = 0;
                }
                ++same;
            }
            addRows(pixel - 1, pixel + 2, same);
            return;
        }
        for (int64_t k = 0; k < steps;) {
            const int64_t pixel = minor >> kFixedShift;
            int64_t same = steps - k;
            if (minorStep > 0) {
                const int64_t to = (pixel + 1) * kFixedOne;  // the next pixel's start
                same = std::min(same, (to - minor + minorStep - 1) / minorStep);
            } else if (minorStep < 0) {
                const int64_t from = pixel * kFixedOne;  // this pixel's start
                same = std::min(same, (minor - from) / -minorStep + 1);
            }
            addRows(pixel - 1, pixel + 2, same);
            minor += same * minorStep;
            k += same;
        }
    };
    ForEachContourSegment(contour, filled, [&](const PixelPoint& a, const PixelPoint& b) {
        if (a.x >= 0 && a.x < width && b.x >= 0 && b.x < width && a.y >= 0 && a.y < height && b.y >= 0 &&
            b.y < height) {
            // Both ends on the canvas (most sides): nothing is clipped, and
            // the walk starts on its lower end's pixel, at the centre across,
            // one step past the other end. Its writes stay within the
            // columns bounded above.
            const int64_t dx = std::llabs(int64_t{b.x} - a.x), dy = std::llabs(int64_t{b.y} - a.y);
            if (dx <= dy) {
                const int64_t top = std::min(a.y, b.y);
                addRows(top, top + dy + 2, 3);
                return;
            }
            const bool forward = a.x < b.x;
            const int64_t n1 = forward ? a.y : b.y, n2 = forward ? b.y : a.y;
            const int64_t minorStep = ((n2 - n1) * kFixedOne * kFixedOne) / ((dx * kFixedOne) | 1);
            addFlat(n1 * kFixedOne + (kFixedOne >> 1), minorStep, dx + 2);
            return;
        }
        const AntiAliasedWalk w =
            PrepareAntiAliasedWalk(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                   int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width, height);
        if (w.stepsLeft < 0) return;
        const int64_t steps = int64_t{w.stepsLeft} + 1;
        // The columns it may write, on the canvas: the scratch row must hold them.
        int64_t lowColumn = w.major, highColumn = w.major + steps - 1;
        if (!w.alongX) {
            const int64_t lastMinor = w.minor + int64_t{w.stepsLeft} * w.minorStep;
            lowColumn = (std::min(w.minor, lastMinor) >> kFixedShift) - 1;
            highColumn = (std::max(w.minor, lastMinor) >> kFixedShift) + 1;
        }
        lowColumn = std::max<int64_t>(lowColumn, 0);
        highColumn = std::min(highColumn, columns - 1);
        if (lowColumn <= highColumn && (lowColumn < firstColumn_ || highColumn >= endColumn)) {
            throw std::logic_error("anti-aliased write beyond its side's bound");
        }
        if (!w.alongX) {
            addRows(w.major, w.major + steps, 3);
            return;
        }
        addFlat(w.minor, w.minorStep, steps);
    });
    start_.assign(size_t(rows) + 1, 0);
    int64_t running = 0;
    for (size_t i = 0; i < size_t(rows); ++i) {
        running += room[i];
        start_[i + 1] = start_[i] + size_t(running);
    }
    room = std::vector<int64_t>();
    columns_.reset(new uint32_t[start_.back()]);
    alphas_.reset(new uint8_t[start_.back()]);
    row_.assign(size_t(endColumn - firstColumn_), 0);
    end_.assign(start_.begin(), start_.end() - 1);
    walk([&](int32_t x, int32_t y, int alpha) {
        const int64_t r = int64_t{y} - firstRow_;
        if (r < 0 || r >= rows || end_[size_t(r)] == start_[size_t(r) + 1]) {
            throw std::logic_error("anti-aliased write beyond its side's bound");
        }
        const size_t at = end_[size_t(r)]++;
        columns_[at] = uint32_t(x - firstColumn_);
        alphas_[at] = uint8_t(alpha);
    });
}

void RowWrites::CutRow(int32_t y, std::vector<Run>& out) {
    VisitRow(y, [&](int32_t lo, const uint8_t* values, size_t n) {
        size_t i = 0;
        for (;;) {
            // Past the values at or below 128, eight at a time while none has
            // its top bit.
            for (; i + 8 <= n; i += 8) {
                uint64_t eight;
                std::memcpy(&eight, values + i, 8);
                if ((eight & 0x8080808080808080u) != 0) break;
            }
            while (i < n && values[i] <= 128) ++i;
            if (i == n) return;
            const size_t begin = i;
            while (i < n && values[i] > 128) ++i;
            out.push_back(Run{lo + int32_t(begin), lo + int32_t(i)});
        }
    });
}

RunMask DrawCut(const std::vector<PixelPoint>& contour, int32_t width, int32_t height, bool filled) {
    // The row writes take 5 bytes a write, at most three a step (reckoned
    // at 8, as the memory hold does); the canvas one byte a pixel.
    uint64_t steps = 0;
    ForEachContourSegment(contour, false, [&](const PixelPoint& a, const PixelPoint& b) {
        steps += uint64_t(std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y))) + 1;
    });
    const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    if (DrawsOnCanvas(pixels, steps)) return DrawCutOnCanvas(contour, width, height, filled);
    return DrawCutOnRows(contour, width, height, filled);
}

namespace {

// One side's anti-aliased writes blended onto bytes. A side whose every
// step writes inside the canvas (most of them) is walked with no bounds
// checks, straight through pointers; any other through the checked walk.
// A write of weight 0 leaves a pixel as it is, so both may skip it.
void DrawSideOnBytes(const bytes::ByteMask& canvas, PixelPoint a, PixelPoint b) {
    const int64_t x1 = int64_t{a.x} * kFixedOne, y1 = int64_t{a.y} * kFixedOne;
    const int64_t x2 = int64_t{b.x} * kFixedOne, y2 = int64_t{b.y} * kFixedOne;
    AntiAliasedWalk w = PrepareAntiAliasedWalk(x1, y1, x2, y2, canvas.width, canvas.height);
    if (w.stepsLeft < 0) return;
    // The walk is straight: its first and last steps bound every other.
    const int64_t lastMinor = w.minor + int64_t{w.stepsLeft} * w.minorStep;
    const int64_t lowPixel = (std::min(w.minor, lastMinor) >> kFixedShift) - 1;
    const int64_t highPixel = (std::max(w.minor, lastMinor) >> kFixedShift) + 1;
    const bool inside = w.major >= 0 && w.major + w.stepsLeft < w.majorSize && lowPixel >= 0 &&
                        highPixel < w.minorSize;
    if (!inside) {
        ForEachAntiAliasedWrite(x1, y1, x2, y2, canvas.width, canvas.height, [&](int32_t x, int32_t y, int alpha) {
            uint8_t& v = canvas.Row(y)[x];
            v = uint8_t(BlendToward255(v, alpha));
        });
        return;
    }
    const ptrdiff_t majorStride = w.alongX ? 1 : canvas.stride;
    const ptrdiff_t minorStride = w.alongX ? canvas.stride : 1;
    uint8_t* line = canvas.data + w.major * majorStride;
    const auto put = [](uint8_t* p, int alpha) { *p = uint8_t(BlendToward255(*p, alpha)); };
    for (int done = 0; w.stepsLeft >= 0; line += majorStride, w.minor += w.minorStep, ++done, --w.stepsLeft) {
        const int weight = w.endWeight[(done >= 2 ? 2 : done) * 3 + (w.stepsLeft >= 2 ? 2 : w.stepsLeft)];
        const int dist = int((w.minor >> (kFixedShift - 5)) & 31);
        uint8_t* p = line + ((w.minor >> kFixedShift) - 1) * minorStride;
        put(p, (weight * kBell[dist + 32] >> 8) & 0xff);
        put(p + minorStride, (weight * kBell[dist] >> 8) & 0xff);
        put(p + 2 * minorStride, (weight * kBell[63 - dist] >> 8) & 0xff);
    }
}

}  // namespace

void DrawOnBytes(const std::vector<PixelPoint>& contour, const bytes::ByteMask& canvas, bool filled) {
    // drawContours' order: filled, a side from the first point to itself
    // first; then the closed polyline.
    const size_t n = contour.size();
    if (n > 0 && filled) DrawSideOnBytes(canvas, contour[0], contour[0]);
    for (size_t i = 0; i < n; ++i) DrawSideOnBytes(canvas, contour[i], contour[i + 1 == n ? 0 : i + 1]);
    if (filled) {
        ForEachFillSpan(contour, canvas.width, canvas.height, [&](int32_t y, int32_t x0, int32_t x1) {
            std::memset(canvas.Row(y) + x0, 255, size_t(x1 - x0) + 1);
        });
    }
}

RunMask DrawCutOnCanvas(const std::vector<PixelPoint>& contour, int32_t width, int32_t height,
                        bool filled) {
    RunMask mask(width, height);
    if (width <= 0 || height <= 0) {
        for (int32_t y = 0; y < height; ++y) mask.AppendRow({});
        return mask;
    }
    const size_t w = size_t(width);
    std::vector<uint8_t> canvas(w * size_t(height), 0);
    DrawOnBytes(contour, bytes::ByteMask{canvas.data(), width, height, ptrdiff_t(w)}, filled);
    std::vector<Run> row;
    for (int32_t y = 0; y < height; ++y) {
        row.clear();
        const uint8_t* p = canvas.data() + size_t(y) * w;
        int32_t x = 0;
        while (x < width) {
            // Past the pixels at or below 128, eight at a time while all are 0.
            while (x + 8 <= width) {
                uint64_t eight;
                std::memcpy(&eight, p + x, 8);
                if (eight != 0) break;
                x += 8;
            }
            while (x < width && p[x] <= 128) ++x;
            if (x == width) break;
            const int32_t begin = x;
            while (x < width && p[x] > 128) ++x;
            row.push_back(Run{begin, x});
        }
        mask.AppendRow(row);
    }
    return mask;
}

RunMask DrawCutOnRows(const std::vector<PixelPoint>& contour, int32_t width, int32_t height,
                      bool filled) {
    std::vector<Span> fill;
    if (filled) AppendFillSpans(contour, width, height, fill);
    RowWrites writes(contour, width, height, filled);
    RunMask mask(width, height);
    std::vector<Run> row, tinted;  // tinted: the row's runs of side pixels above 128
    size_t f = 0;
    for (int32_t y = 0; y < height; ++y) {
        tinted.clear();
        writes.CutRow(y, tinted);
        if (f == fill.size() || fill[f].y != y) {
            mask.AppendRow(tinted);
            continue;
        }
        // Fill spans and tinted runs, merged by where each begins.
        row.clear();
        size_t t = 0;
        while ((f < fill.size() && fill[f].y == y) || t < tinted.size()) {
            if (f < fill.size() && fill[f].y == y && !(t < tinted.size() && tinted[t].begin < fill[f].x0)) {
                AddSorted(row, fill[f].x0, fill[f].x1 + 1);
                ++f;
            } else {
                AddSorted(row, tinted[t].begin, tinted[t].end);
                ++t;
            }
        }
        mask.AppendRow(row);
    }
    return mask;
}

int64_t AntiAliasedOutlinePixelCount(const std::vector<PixelPoint>& contour, int32_t width,
                                     int32_t height) {
    // Every write has a weight of at least 1, and one such write lifts a
    // zero pixel to at least 1; later writes of 255 never lower it.
    RowWrites writes(contour, width, height, false);
    int64_t total = 0;
    for (int32_t y = writes.FirstRow(); y < writes.EndRow(); ++y) {
        writes.BlendRow(y, [&](int32_t, int) { ++total; });
    }
    return total;
}

bool OutlineMarksAnyPixel(const std::vector<PixelPoint>& contour, int32_t width, int32_t height) {
    const size_t n = contour.size();
    for (size_t i = 0; i < n; ++i) {
        const PixelPoint a = contour[i], b = contour[i + 1 == n ? 0 : i + 1];
        bool any = false;
        ForEachAntiAliasedWrite(int64_t{a.x} * kFixedOne, int64_t{a.y} * kFixedOne,
                                int64_t{b.x} * kFixedOne, int64_t{b.y} * kFixedOne, width, height,
                                [&](int32_t, int32_t, int) { any = true; });
        if (any) return true;
    }
    return false;
}

}  // namespace runs
}  // namespace falvoret
