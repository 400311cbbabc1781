#include "raster/sparse/sparse_rebuild.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "boundary/point_primitives.hpp"
#include "raster/scan_line_area.hpp"
#include "raster/sparse/border_follow.hpp"
#include "raster/sparse/run_mask.hpp"
#include "raster/sparse/sparse_drawing.hpp"

namespace falvoret {
namespace sparse {

bool Handles(const RebuildParameters& p) {
    const bool trace = p.trace.lineType == cv::LINE_AA && (p.trace.thickness < 0 || p.trace.thickness == 1);
    const bool median = p.medianAperture == 0 || p.medianAperture == 3;
    // Line type 0 is drawn 8-connected, as LINE_8.
    const bool filledScore = p.score.thickness < 0 && (p.score.lineType == 0 || p.score.lineType == cv::LINE_8);
    const bool outlineScore = p.score.thickness == 1 && p.score.lineType == cv::LINE_AA;
    return trace && median && (filledScore || outlineScore);
}

uint64_t TraceSteps(const Point* points, int32_t count) {
    uint64_t steps = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Point a = points[i], b = points[i + 1 == count ? 0 : i + 1];
        const int64_t dx = std::llabs(int64_t{b.x} - a.x), dy = std::llabs(int64_t{b.y} - a.y);
        steps += uint64_t(std::max(dx, dy)) + 1;
    }
    return steps + 1;
}

namespace {

// The dense procedure's cost grows with the box's area, this path's with
// the trace's steps plus the box's rows. Measured side by side
// (sparse_rebuild_bench, Crossover) against the dense procedure with its own
// vote and border scan: wobbly ellipses break even at about 600 to 800 box
// pixels per step (0.65x at 450, 1.1 to 1.3x at 920, 4 to 5x at 1850), and
// a grid of specks on threads is 3 to 6 times slower here at 42 pixels per
// step, so the canvas-free path is taken only above this ratio (and when a
// canvas cannot be had at all).
constexpr uint64_t kAreaPerStepFilled = 768;
constexpr uint64_t kAreaPerStepOutline = 768;

// Bytes of the records this path keeps, per item, with the room a growing
// vector may leave (twice the size) where it grows by appending.
constexpr uint64_t kWriteBytes = 8;         // one anti-aliased write, sized exactly
constexpr uint64_t kSpanBytes = 2 * 12;     // one fill span
constexpr uint64_t kRunBytes = 2 * 8;       // one run of a mask
constexpr uint64_t kContourPointBytes = 2 * 8 + 2 * 12;  // a point and its following mark
constexpr uint64_t kRowBytes = 8 + 4 + 4;   // a row's write index, run index and marks

// The cracks of a mask (pixel sides between set and unset pixels, the
// outside unset): every point of an outer border stands on its own crack,
// so no list of found contours is longer.
uint64_t CrackCount(const RunMask& mask) {
    uint64_t cracks = 0;
    const Run* noRun = nullptr;
    for (int32_t y = 0; y <= mask.Height(); ++y) {
        // Sides within row y: two per run; between rows y - 1 and y: the
        // pixels set in exactly one of them.
        const Run* a = y > 0 ? mask.RowBegin(y - 1) : noRun;
        const Run* aEnd = y > 0 ? mask.RowEnd(y - 1) : noRun;
        const Run* b = y < mask.Height() ? mask.RowBegin(y) : noRun;
        const Run* bEnd = y < mask.Height() ? mask.RowEnd(y) : noRun;
        cracks += 2 * uint64_t(bEnd - b);
        uint64_t above = 0, below = 0, both = 0;
        for (const Run* r = a; r != aEnd; ++r) above += uint64_t(r->end - r->begin);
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
    }
    return cracks;
}

uint64_t MaskBytes(const RunMask& mask) {
    return kRunBytes * mask.RunCount() + 4 * (uint64_t(mask.Height()) + 1);
}

}  // namespace

uint64_t SparsePeakBytes(const Point* points, int32_t count, uint64_t rows, bool filled) {
    uint64_t steps = 0, crossings = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Point a = points[i], b = points[i + 1 == count ? 0 : i + 1];
        const uint64_t dx = uint64_t(std::llabs(int64_t{b.x} - a.x)), dy = uint64_t(std::llabs(int64_t{b.y} - a.y));
        steps += std::max(dx, dy);
        crossings += dy;
    }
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
    const uint64_t following = mask + kContourPointBytes * (steps + steps / 4 + 8 * n) + kRowBytes * rows;
    return std::max({drawing, voting, following});
}

bool PreferSparse(const Point* points, int32_t count, const RebuildParameters& p) {
    if (!Handles(p) || count <= 0) return false;
    const BoundingBox box = GetPointsBoundingBox(points, count);
    const uint64_t width = uint64_t(int64_t{box.maxX} - box.minX) + 1 + 2 * uint64_t(p.margin);
    const uint64_t height = uint64_t(int64_t{box.maxY} - box.minY) + 1 + 2 * uint64_t(p.margin);
    const uint64_t steps = TraceSteps(points, count) + height;
    const uint64_t perStep = p.trace.thickness < 0 ? kAreaPerStepFilled : kAreaPerStepOutline;
    // In doubles: both sides may pass 2^64 for boxes and traces that are
    // refused anyway; only their order matters here.
    return double(width) * double(height) > double(perStep) * double(steps);
}

SparseFound TraceOuterContoursSparse(const Point* points, int32_t count, const RebuildParameters& p) {
    SparseFound found{{}, FrameAround(GetPointsBoundingBox(points, count), p.margin), {}};
    const CanvasFrame& f = found.frame;
    const bool filled = p.trace.thickness < 0;
    // Each step holds what it is about to allocate; what earlier steps
    // allocated is in use and counted by the system by then.
    HoldMemoryFor(found.held, SparsePeakBytes(points, count, uint64_t(f.height), filled));
    RunMask mask = ThresholdContourDrawing(ShiftIntoFrame(points, count, f), f.width, f.height, filled);
    if (p.medianAperture != 0) {
        HoldMemoryFor(found.held, MaskBytes(mask) + uint64_t(f.height) * 4);
        mask = FiveOfNineVote(mask);
    }
    // The contours now have a firm ceiling: one point per crack of the mask.
    HoldMemoryFor(found.held, kContourPointBytes * CrackCount(mask) + kRowBytes * uint64_t(f.height));
    found.contours = FindExternalContours(mask);
    found.held.Hold(0);  // all of it in use now
    return found;
}

int64_t ScoreSparse(const std::vector<cv::Point>& contour, const CanvasFrame& frame,
                    const RebuildParameters& p) {
    // A found contour lies on the frame, and so does its filled drawing.
    if (p.score.thickness < 0) return ScanLineArea(contour.data(), contour.size(), std::numeric_limits<int64_t>::max());
    return AntiAliasedOutlinePixelCount(contour, frame.width, frame.height);
}

long ChooseContourSparse(const SparseFound& found, const RebuildParameters& p) {
    const size_t n = found.contours.size();
    if (n == 0) return -1;
    // A filled 8-connected drawing sets at least the contour's own pixels,
    // all on the frame: every score is positive.
    if (p.score.thickness < 0) {
        if (p.selectionRule == SelectionRule::LastNonEmpty) return long(n - 1);
        if (n == 1) return 0;
    }
    // A lone contour under LargestScore only needs a score above 0.
    if (n == 1 && p.selectionRule == SelectionRule::LargestScore) {
        return OutlineMarksAnyPixel(found.contours[0], found.frame.width, found.frame.height) ? 0 : -1;
    }
    // Scoring draws one contour at a time: its sides' writes (nine a point)
    // or its scan-line count.
    size_t largest = 0;
    for (const auto& c : found.contours) largest = std::max(largest, c.size());
    const uint64_t perPoint = p.score.thickness < 0 ? 64 : 9 * kWriteBytes;
    HoldMemoryFor(found.held, perPoint * largest + kRowBytes * uint64_t(found.frame.height));
    return SelectByScore(n, p.selectionRule,
                         [&](size_t j) { return ScoreSparse(found.contours[j], found.frame, p); });
}

void RebuildOuterContourSparse(const Point* points, int32_t count, Point* outPoints,
                               int32_t* outCount, const RebuildParameters& p) {
    const SparseFound found = TraceOuterContoursSparse(points, count, p);
    const long chosen = ChooseContourSparse(found, p);
    if (chosen < 0) return;
    WriteOutOfFrame(found.contours[size_t(chosen)], found.frame, outPoints, outCount);
}

}  // namespace sparse
}  // namespace falvoret
