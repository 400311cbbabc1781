#include "raster/runs/strategy.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "boundary/point_primitives.hpp"
#include "raster/bytes/follow.hpp"
#include "raster/bytes/vote.hpp"
#include "raster/strategy_choice.hpp"
#include "raster/runs/draw.hpp"
#include "raster/runs/follow.hpp"
#include "raster/runs/run_mask.hpp"
#include "raster/runs/score.hpp"
#include "raster/runs/vote.hpp"

namespace falvoret {
namespace runs {

bool Handles(const RebuildParameters& p) {
    const bool trace = p.trace.AntiAliased() && (p.trace.Filled() || p.trace.OnePixel());
    const bool filledScore = p.score.CountedByScanLines();
    const bool outlineScore = p.score.OnePixel() && p.score.AntiAliased();
    return trace && p.KnownMedian() && (filledScore || outlineScore);
}

namespace {

// Bytes of the records this strategy keeps, per item, with the room a
// growing vector may leave (twice the size) where it grows by appending.
constexpr uint64_t kWriteBytes = 8;                      // one anti-aliased write, sized exactly
constexpr uint64_t kSpanBytes = 2 * 12;                  // one fill span
constexpr uint64_t kRunBytes = 2 * 8;                    // one run of a mask
// A point of a contour, and a margin the budget has always held beside it
// (the following's marks once took 24 bytes a point; now a byte a run, but
// the margin still covers drawings whose peak passes the other terms: a
// filled star of 100 spikes over 15000 px peaks 4% above them).
constexpr uint64_t kContourPointBytes = 2 * 8 + 2 * 12;
constexpr uint64_t kRowBytes = 8 + 4 + 4;                // a row's write index, run index and cursor

// The cracks of a mask (pixel sides between set and unset pixels, the
// outside unset): every point of an outer border stands on its own crack,
// so no list of found contours is longer.
uint64_t CrackCount(const RunMask& mask) {
    uint64_t cracks = 0;
    uint64_t above = 0;  // pixels set in row y - 1
    for (int32_t y = 0; y <= mask.Height(); ++y) {
        // Sides within row y: two per run; between rows y - 1 and y: the
        // pixels set in exactly one of them.
        const Run* a = y > 0 ? mask.RowBegin(y - 1) : nullptr;
        const Run* aEnd = y > 0 ? mask.RowEnd(y - 1) : nullptr;
        const Run* b = y < mask.Height() ? mask.RowBegin(y) : nullptr;
        const Run* bEnd = y < mask.Height() ? mask.RowEnd(y) : nullptr;
        cracks += 2 * uint64_t(bEnd - b);
        uint64_t below = 0, both = 0;
        for (const Run* r = b; r != bEnd; ++r) below += uint64_t(r->end - r->begin);
        while (a != aEnd && b != bEnd) {
            const int32_t lo = std::max(a->begin, b->begin), hi = std::min(a->end, b->end);
            if (lo < hi) both += uint64_t(hi - lo);
            if (a->end < b->end) {
                ++a;
            } else {
                ++b;
            }
        }
        cracks += above + below - 2 * both;
        above = below;
    }
    return cracks;
}

uint64_t MaskBytes(const RunMask& mask) {
    return kRunBytes * mask.RunCount() + 4 * (uint64_t(mask.Height()) + 1);
}

// The mask drawn, cut and followed on bytes.
std::vector<std::vector<PixelPoint>> FollowOnBytes(const std::vector<PixelPoint>& polygon, const Frame& f,
                                                   bool filled, bool smoothed) {
    const int32_t w = f.width + 2, h = f.height + 2;
    const std::unique_ptr<uint8_t[]> store(new uint8_t[size_t(w) * size_t(h)]());
    const bytes::ByteMask bordered{store.get(), w, h, ptrdiff_t(w)};
    const bytes::ByteMask frame = bordered.Inside(1, 1, f.width, f.height);
    DrawOnBytes(polygon, frame, filled);
    if (smoothed) {
        bytes::VoteFiveOfNine(frame);
    } else {
        bytes::Threshold(frame);
    }
    return bytes::FollowOuterBorders(bordered);
}

}  // namespace

uint64_t ByteMaskBytes(int32_t width, int32_t height, uint64_t contourBytes) {
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max() - 2;
    if (width > kLargest || height > kLargest || contourBytes == UINT64_MAX) return UINT64_MAX;
    const uint64_t w = uint64_t(width) + 2, h = uint64_t(height) + 2;
    return w * h + 3 * w + contourBytes;
}

uint64_t PeakBytes(const Point* points, int32_t count, uint64_t rows, bool filled) {
    return PeakBytes(WalkTrace(points, count), count, rows, filled);
}

uint64_t PeakBytes(const TraceWalk& walk, int32_t count, uint64_t rows, bool filled) {
    // The sides' longer extents alone: the walk counts one step more a side
    // and one for the trace.
    const uint64_t steps = walk.steps - uint64_t(count) - 1, crossings = walk.rowCrossings;
    // Beyond 2^50 steps no machine has the memory, and the sums below
    // would wrap.
    if (steps > (uint64_t{1} << 50)) return UINT64_MAX;
    const uint64_t n = uint64_t(count) + 1;
    // Three writes a step, two steps more a side; a fill span per two
    // crossings of a row; a run per fill span and per row a side's tinted
    // pixels cross.
    const uint64_t writes = 3 * (steps + 2 * n);
    const uint64_t spans = filled ? crossings / 2 : 0;
    const uint64_t runs = spans + crossings + 3 * n + rows;
    const uint64_t mask = kRunBytes * runs + 4 * rows;
    const uint64_t drawing = kWriteBytes * writes + kSpanBytes * spans + mask + kRowBytes * rows;
    const uint64_t voting = 2 * mask;
    const uint64_t following = mask + kContourPointBytes * ExpectedContourPoints(steps, n) + kRowBytes * rows;
    return std::max({drawing, voting, following});
}

Route PreferredRoute(const Point* points, int32_t count, const RebuildParameters& p) {
    if (!Handles(p) || count <= 0) return Route::Canvas;
    return ChooseRoute(PredictCosts(MeasureTrace(points, count, p), p));
}

FoundContours FindContours(const Point* points, int32_t count, const RebuildParameters& p, MaskStore store) {
    FoundContours found{FrameAround(GetPointsBoundingBox(points, count), p.margin), {}};
    const Frame& f = found.frame;
    // Each step holds what it is about to allocate; what earlier steps
    // allocated is in use and counted by the system by then.
    const bool onBytes = store == MaskStore::Bytes ||
                         (store == MaskStore::Chosen && PredictCosts(MeasureTrace(points, count, p), p).runsOnBytes);
    if (onBytes) {
        try {
            const uint64_t need = ByteMaskBytes(f.width, f.height, ExpectedContourBytes(points, count));
            if (need == UINT64_MAX) throw RasterRefused();
            HoldMemoryFor(found.held, need);
            found.contours = FollowOnBytes(ShiftIntoFrame(points, count, f), f, p.trace.Filled(), p.Smoothed());
            found.held.Hold(0);
            return found;
        } catch (const std::bad_alloc&) {
            // No room for the bytes (RasterRefused is one): the runs' records
            // may need less.
            if (store == MaskStore::Bytes) throw;
            found.held.Hold(0);
        }
    }
    HoldMemoryFor(found.held, PeakBytes(points, count, uint64_t(f.height), p.trace.Filled()));
    RunMask mask = DrawCut(ShiftIntoFrame(points, count, f), f.width, f.height, p.trace.Filled());
    if (p.Smoothed()) {
        HoldMemoryFor(found.held, MaskBytes(mask));
        mask = VoteFiveOfNine(mask);
    }
    // The contours now have a firm ceiling: one point per crack of the mask.
    HoldMemoryFor(found.held, kContourPointBytes * CrackCount(mask) + kRowBytes * uint64_t(f.height));
    found.contours = FollowOuterBorders(mask);
    found.held.Hold(0);  // all of it in use now
    return found;
}

void RebuildOuterContour(const Point* points, int32_t count, Point* outPoints, int32_t* outCount,
                         const RebuildParameters& p, MaskStore store) {
    const FoundContours found = FindContours(points, count, p, store);
    Scorer scorer(found, p.score);
    WriteChosen(found, ChooseContour(found, p, scorer), outPoints, outCount);
}

}  // namespace runs
}  // namespace falvoret
