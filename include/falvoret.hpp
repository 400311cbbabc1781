/*
 * falvoret.hpp - C++17 convenience layer over falvoret.h. Header only: it
 * calls the nine C exports and adds no symbol to the library.
 *
 * Points go in as a PointsView (a std::vector<Point>, or a pointer and a
 * count) and come back as std::vector<Point>; every answer is a
 * std::optional that is empty exactly when the C export would answer 0
 * (refused or failed, see falvoret.h) or when the working memory of the call
 * cannot be had. No function throws. A rebuild that completes but finds no
 * outline answers an empty vector, as the Python package answers an empty
 * array: "refused" and "nothing found" stay apart.
 *
 * OpenCV hosts: when OpenCV's core header is included before this one, every
 * function also takes std::vector<cv::Point> (what cv::findContours gives)
 * and cv::Point, and the functions taking a cv::Point sequence return one,
 * ready for cv::drawContours or cv::polylines. The records have the same
 * layout (checked below), so points are read in place, not converted.
 *
 *     #include <falvoret.hpp>
 *     std::vector<Point> trace = ...;
 *     if (auto outline = falvoret::GetContourPointByPoint(trace)) {
 *         // *outline: the rebuilt outline, empty when no region survived
 *     }
 *
 * The rebuild functions size the output themselves, from the smaller of two
 * bounds on the outline's length, one from the canvas and one from the trace
 * (RebuildBound below).
 *
 * Why the bound holds
 * -------------------
 * Let the working canvas be W x H pixels: the input's bounding box widened by
 * the export's margin on every side (FALVORET_*_MARGIN). The outline is one outer
 * border that findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE) follows in the
 * Suzuki-Abe way, with the canvas framed by background; it has one point per
 * step of the tracer.
 *  1. A step goes from (previous, current) to (current, next): around the
 *     current pixel the tracer sweeps its 8 neighbours counter-clockwise,
 *     starting just after the previous one, and takes the first region pixel.
 *     Sweeping back from next recovers previous, so steps permute the states:
 *     a border is one cycle and no state repeats on it.
 *  2. On an outer border every step sweeps a background 4-neighbour of the
 *     current pixel. By induction along the cycle: the start has background
 *     to its left and above, so the first step does. After a step that swept
 *     background, the next step's first candidate is the last pixel swept
 *     (diagonal step) or a 4-neighbour of it that was swept too, except when
 *     the only pixel swept was the diagonal between two region 4-neighbours
 *     a and b; then the moves a->p->b->a->p are forced, a three-step cycle
 *     that holds no start, so it is not an outer border.
 *  3. Visits of one pixel p sweep disjoint runs of its neighbours, so each
 *     outline point is charged to its own crack (p, q): p in the region, q a
 *     background 4-neighbour of p. The swept pixels are 4-connected to one
 *     another and to the start's left, upper-left and upper neighbours, so
 *     each q inside the canvas has another background 4-neighbour and at most
 *     3 region ones; each frame pixel outside the canvas has at most one
 *     canvas 4-neighbour, and 2(W + H) frame pixels have one.
 *  4. With F region pixels and B charged background pixels in the canvas,
 *     F + B <= W*H, n <= 4F (four cracks a pixel) and n <= 3B + 2(W + H);
 *     the two meet at F = (3*W*H + 2*(W + H)) / 7, so
 *
 *         n <= floor((12*W*H + 8*(W + H)) / 7).
 *
 * A pixel may thus be visited up to four times (the centre of a plus), but
 * the background the tracer must sweep keeps the total below 12/7 points per
 * canvas pixel, plus the rim; thin spirals and combs reach about 1. The
 * tests check steps 1 to 3 on every image of up to 18 pixels and on
 * adversarial ones, and the bound on the exports themselves.
 *
 * Why the trace bound holds
 * -------------------------
 * Let the trace have n sides, side i with l_i = max(|dx|, |dy|) steps.
 *  5. Counting by pixels, not cracks. Let P be the region pixels the tracer
 *     visits and Q the background pixels charged in step 3. Each point is a
 *     visit charged to its own crack, so n_out <= 4|P| (four cracks a
 *     pixel) and n_out <= 3|Q| (a charged q has at most 3 region
 *     4-neighbours); hence 7 n_out <= 12 (|P| + |Q|). Every pixel of P and
 *     of Q has a 4-neighbour on the other side of the mask M: P and Q lie in
 *     E(M), the pixels next to a crack of M, and n_out <= 12 |E(M)| / 7.
 *     The same holds for all outer borders found together: their cracks are
 *     distinct and no q has more than 3 region 4-neighbours.
 *  6. The drawing D before the cut. OpenCV draws each side with LineAA: for
 *     each of l_i + 2 steps along its major axis (one past the far end) a
 *     stamp of 3 pixels across, centred on the rounded position of its own
 *     fixed-point line; consecutive centres differ by at most one. Call A
 *     the stamps' pixels. The filled exports then set the fill F (spans
 *     [ceil(xl), floor(xr)] between paired crossings of the non-level sides,
 *     each side's crossing stepped from its upper end in 16.16 fixed point)
 *     to 255. Outside A, D is 255 on F and 0 elsewhere.
 *  7. Every crack of F has an end in X, the stamps of the sides together
 *     with, for each side of 8192 steps or more, a second band of stamps of
 *     3 pixels across along the fill's own line for that side. A crack of F
 *     arises where a side crosses a row (the span's end pixels ceil(xl) and
 *     floor(xr) and their outer neighbours, all within one pixel of the
 *     crossing), between the crossings of one side on two rows (pixels the
 *     fill's line passes between), at a vertex (both sides' crossings on the
 *     vertex's row are at the vertex, a stamp pixel), or along a level side
 *     (drawn by LineAA over its row and the rows beside it). So the cracks
 *     of one side lie in 3-pixel stamps along the fill's line, one per step
 *     of the side, centres moving by at most one a step. The fill's step
 *     and LineAA's step for one side are truncations of nearly the same
 *     slope and drift apart by less than 2^-16 pixel a row or column, under
 *     l_i / 2^15 pixels in all: below 1/4 for l_i < 8192, where each crack
 *     the side makes has an end in LineAA's own stamps (ceil(x) - round(x')
 *     is 0 or 1 when |x - x'| < 1/4; for a shallow side the line's row at
 *     that column is within 3/2 of the crossing's). Longer sides keep the
 *     second band: a
 *     shallow side's LineAA step can truncate to 0 and leave the fill's edge
 *     many rows away.
 *  8. GetContourWithLineAA has no fill and no median: M lies in A, so E(M)
 *     lies in A with its 4-neighbours. The filled exports cut the 3x3
 *     median at 128: M(p) is whether 5 of the 9 pixels around p are above
 *     128. If M differs across a crack (p, q), the 12 pixels of the two
 *     windows are not all alike above 128, so they hold a crack of D's cut;
 *     outside A that is a crack of F, which has an end in X. Either way a
 *     pixel of X lies in the two windows, so p lies within the 5 x 5 square
 *     around a pixel of X, its corners left out (21 offsets). The margins
 *     (7, 11) keep all of it inside the canvas and its frame.
 *  9. That neighbourhood of one band of l_i + 2 stamps: at most 9 pixels
 *     across at each stamp (the stamp's 3, 2 beyond on each side, and
 *     neighbouring stamps shift by at most 2 within 2 steps) and under 18
 *     more past its two ends: at most 9 (l_i + 4), twice for a side with a
 *     second band. The filled drawing repeats the first point, one side of
 *     length 0 more: 36. So |E(M)| <= T = 36 + sum_i 9 k_i (l_i + 4), k_i
 *     = 2 for sides of 8192 steps or more, else 1 (the LineAA export needs
 *     only 5 a step), and
 *
 *         n_out <= floor(12 T / 7),
 *
 * about 15.4 points per step (counting cracks of M as in step 3 would give
 * hundreds).
 * FalvoretTraceOutlineBound states it for all three exports; the tests
 * search adversarial traces (combs, stars, scribbles, near-parallel sides
 * that crowd stamps together) and check that no outline found reaches it.
 * A plain outline has about 1 to 2 points per step; a wobbly circle 20000
 * pixels across needs under a million points of room where its canvas would
 * allow 686 million.
 *
 * The output block is reserved uninitialised (above 64 MB straight from
 * mmap, not counted against memory until written), the export writes the n
 * points, and only those n are copied into the returned vector: a call costs
 * memory for what it returns, not for the bound.
 */
#ifndef FALVORET_HPP
#define FALVORET_HPP

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "falvoret.h"

/* Hosts built without exceptions get the same functions; a failed
 * allocation of a result vector then ends as their runtime decides. */
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define FALVORET_HPP_TRY try
#define FALVORET_HPP_CATCH_ALL(result) catch (...) { return result; }
#else
#define FALVORET_HPP_TRY
#define FALVORET_HPP_CATCH_ALL(result)
#endif

namespace falvoret {

using ::LineContourResult;

/* Borrowed, read-only run of points: a vector, or a pointer and a count. */
class PointsView {
public:
    PointsView(const std::vector<Point>& points) noexcept  // NOLINT: implicit on purpose
        : data_(points.data()), size_(points.size()) {}
    PointsView(const Point* data, std::size_t size) noexcept : data_(data), size_(size) {}

    const Point* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    const Point* data_;
    std::size_t size_;
};

/* Margins of the three rebuild exports: every outline point lies in the
 * input's bounding box widened by this much. */
constexpr int32_t kPointByPointMargin = FALVORET_POINT_BY_POINT_MARGIN;
constexpr int32_t kLineAAMargin = FALVORET_LINE_AA_MARGIN;
constexpr int32_t kEliminateSelfCrossMargin = FALVORET_ELIMINATE_SELF_CROSS_MARGIN;

/* CanvasOutlineBound() :
 * The most points an outer border traced on a width x height canvas can
 * have (see "Why the bound holds"): FalvoretCanvasOutlineBound of falvoret.h.
 * Precondition: width and height below 2^31. */
constexpr uint64_t CanvasOutlineBound(uint64_t width, uint64_t height) noexcept {
    return FalvoretCanvasOutlineBound(width, height);
}

/* RebuildBound() :
 * The most points a rebuild with `margin` can return for `points`: the
 * smaller of the CanvasOutlineBound of its canvas (the bounding box widened
 * by `margin` on every side) and the trace's own bound (see "Why the trace
 * bound holds"), FalvoretRebuildOutlineBound of falvoret.h. Empty when there
 * are no points or the canvas would be refused for its size (widened box
 * outside int32), so that the export would answer 0 anyway. */
inline std::optional<uint64_t> RebuildBound(PointsView points, int32_t margin) noexcept {
    if (points.size() == 0 || margin < 0 ||
        points.size() > std::size_t(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    const uint64_t bound = FalvoretRebuildOutlineBound(points.data(), int32_t(points.size()), margin);
    if (bound == 0) return std::nullopt;
    return bound;
}

namespace detail {

/* An uninitialised block of Points that nobody touches until the export
 * writes into it. Up to kMapFromBytes it comes from operator new[] (cheap,
 * reused by the allocator); larger blocks come straight from mmap with
 * MAP_NORESERVE, so that their pages cost nothing until written and no
 * commit check refuses a bound far above what the outline will need. */
class ScratchPoints {
public:
    static constexpr std::size_t kMapFromBytes = std::size_t{64} << 20;

    explicit ScratchPoints(uint64_t count) noexcept {
        if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(Point)) return;
        bytes_ = static_cast<std::size_t>(count) * sizeof(Point);
        if (bytes_ < kMapFromBytes) {
            data_ = new (std::nothrow) Point[static_cast<std::size_t>(count)];
            return;
        }
        void* block = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block != MAP_FAILED) {
#ifdef MADV_NOHUGEPAGE
            // A huge page would make the first write zero 2 MB of it: keep
            // the cost to the pages the outline fills.
            ::madvise(block, bytes_, MADV_NOHUGEPAGE);
#endif
            data_ = static_cast<Point*>(block);
            mapped_ = true;
        }
    }
    ~ScratchPoints() {
        if (mapped_) {
            ::munmap(data_, bytes_);
        } else {
            delete[] data_;
        }
    }
    ScratchPoints(const ScratchPoints&) = delete;
    ScratchPoints& operator=(const ScratchPoints&) = delete;

    Point* data() const noexcept { return data_; }
    std::size_t bytes() const noexcept { return bytes_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }

private:
    Point* data_ = nullptr;
    std::size_t bytes_ = 0;
    bool mapped_ = false;
};

inline bool CountFits(PointsView points) noexcept {
    return points.size() <= std::size_t(std::numeric_limits<int32_t>::max());
}

using RebuildExport = FvBool (*)(const Point*, int32_t, Point*, int32_t*);

/* The outline as a vector of `Out` (Point, or a record built from x and y
 * such as cv::Point), copied once out of the scratch block. */
template <class Out = Point>
std::optional<std::vector<Out>> Rebuild(RebuildExport rebuild, int32_t margin,
                                        PointsView points) noexcept {
    FALVORET_HPP_TRY {
        if (!CountFits(points)) return std::nullopt;
        const std::optional<uint64_t> capacity = RebuildBound(points, margin);
        if (!capacity) return std::nullopt;
        const ScratchPoints scratch(*capacity);
        if (!scratch) return std::nullopt;
        int32_t count = -1;
        if (rebuild(points.data(), int32_t(points.size()), scratch.data(), &count) != 1) {
            return std::nullopt;
        }
        if (count < 0) return std::vector<Out>{};  // completed, no region survived
        if constexpr (std::is_same<Out, Point>::value) {
            return std::vector<Point>(scratch.data(), scratch.data() + count);
        } else {
            std::vector<Out> outline;
            outline.reserve(static_cast<std::size_t>(count));
            for (const Point* p = scratch.data(); p != scratch.data() + count; ++p) {
                outline.emplace_back(p->x, p->y);
            }
            return outline;
        }
    }
    FALVORET_HPP_CATCH_ALL(std::nullopt)
}

}  // namespace detail

/* The rebuilt outline (see falvoret.h for each export's drawing and choice):
 * its points, or an empty vector when the call completed but no region
 * survived; empty optional when the export answers 0 or the output block
 * cannot be reserved. */
inline std::optional<std::vector<Point>> GetContourPointByPoint(PointsView points) noexcept {
    return detail::Rebuild(::GetContourPointByPoint, kPointByPointMargin, points);
}
inline std::optional<std::vector<Point>> GetContourWithLineAA(PointsView points) noexcept {
    return detail::Rebuild(::GetContourWithLineAA, kLineAAMargin, points);
}
inline std::optional<std::vector<Point>> GetContourPointByPointEliminateSelfCross(
    PointsView points) noexcept {
    return detail::Rebuild(::GetContourPointByPointEliminateSelfCross, kEliminateSelfCrossMargin,
                           points);
}

/* The pixel area of the filled polygon; empty when refused (no points, an
 * area above INT32_MAX). */
inline std::optional<int32_t> ContourArea(PointsView points) noexcept {
    if (!detail::CountFits(points)) return std::nullopt;
    int32_t area = 0;
    if (::ContourArea(points.data(), int32_t(points.size()), &area) != 1) return std::nullopt;
    return area;
}

/* Why a call was refused
 * ----------------------
 * A host that shows a refusal to a person names its cause from the input,
 * by one rule that the tool and the Python package share (the package holds
 * its copy to this one in its tests). A widened box outside int32 is
 * certain: the library refuses it before anything else. Otherwise memory
 * ran out, and what did not fit follows from how the library works:
 *  - a rebuild draws on a canvas of the widened box only where that is the
 *    faster way and the canvas fits; otherwise, and whenever a canvas is
 *    refused, it keeps the trace as runs along its sides, in memory that
 *    grows with the trace (its points and the length of its sides, S the
 *    sum of max(|dx|, |dy|) over its closed sides). So a rebuild refused for
 *    memory is the trace too large, and its canvas too when that is large
 *    (64 MiB or more) enough to have been refused as well;
 *  - ContourArea counts row by row with no canvas: an area above
 *    INT32_MAX pixels (possible only when the box holds that many) or, when
 *    the area cannot be at fault or the trace is large (2^23 points or
 *    more), the trace too large for memory.
 * RefusalCause() gives that cause as the tool prints it: "refused: " and
 * the cause. kShortRefusal is the one wording for a ring that a GeoJSON
 * layer does not rebuild or count, whatever the cause. */
enum class RefusedCall { Rebuild, ContourArea };

inline constexpr char kShortRefusal[] = "refused: the trace does not fit in int32 or in the memory available";

/* The canvas size from which a refused rebuild names its canvas too. */
constexpr uint64_t kCanvasBytesNamed = uint64_t{64} << 20;
/* The trace size from which a refused ContourArea names memory alongside
 * an area above INT32_MAX. */
constexpr std::size_t kAreaPointsNamed = std::size_t{1} << 23;

/* The cause of a refusal of `call` on `points` (rebuilds: with their
 * `margin`; ContourArea: 0). Empty only when the text itself cannot be
 * allocated. */
inline std::string RefusalCause(PointsView points, int32_t margin, RefusedCall call) noexcept {
    FALVORET_HPP_TRY {
        if (points.size() == 0) return "refused: no points";
        int64_t minX = points.data()[0].x, maxX = minX, minY = points.data()[0].y, maxY = minY;
        uint64_t sides = 0;  // S: below 2^32 per side, so no wrap before 2^32 sides
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point p = points.data()[i];
            const Point q = points.data()[i + 1 == points.size() ? 0 : i + 1];
            minX = std::min<int64_t>(minX, p.x);
            maxX = std::max<int64_t>(maxX, p.x);
            minY = std::min<int64_t>(minY, p.y);
            maxY = std::max<int64_t>(maxY, p.y);
            const int64_t dx = int64_t{q.x} - p.x, dy = int64_t{q.y} - p.y;
            sides += uint64_t(std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy));
        }
        const int64_t width = maxX - minX + 1 + 2 * int64_t{margin};
        const int64_t height = maxY - minY + 1 + 2 * int64_t{margin};
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        const std::string widened = margin > 0 ? " widened by its margin " + std::to_string(margin) : "";
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
        if (width > kMax || height > kMax) {
            return "refused: the trace's box" + widened + " (" + size + " pixels) overflows int32: " +
                   (width > kMax ? "wider" : "taller") + " than 2147483647";
        }
        const auto outside = [&](int64_t v) { return v < kMin || v > kMax; };
        if (outside(minX - margin) || outside(maxX + margin) || outside(minY - margin) || outside(maxY + margin)) {
            return "refused: the trace's box" + widened + " overflows int32 (x " + std::to_string(minX - margin) +
                   " to " + std::to_string(maxX + margin) + ", y " + std::to_string(minY - margin) + " to " +
                   std::to_string(maxY + margin) + ")";
        }
        const std::string memory = " too large for the memory available";
        const std::string count = std::to_string(points.size()) + " points";
        if (call == RefusedCall::Rebuild) {
            const std::string trace = "the trace (" + count + ", its sides " + std::to_string(sides) +
                                      " pixels long)";
            if (uint64_t(width) * uint64_t(height) < kCanvasBytesNamed) return "refused: " + trace + " is" + memory;
            return "refused: " + trace + " and its canvas (" + size + " pixels, its box" + widened + ") are" + memory;
        }
        const bool area = width * height > kMax;
        std::string cause = area ? "the area is above 2147483647 pixels" : "";
        if (!area || points.size() >= kAreaPointsNamed) {
            cause += (area ? ", or " : "") + std::string("the trace (") + count + ") is" + memory;
        }
        return "refused: " + cause;
    }
    FALVORET_HPP_CATCH_ALL(std::string())
}

/* The 2x3 rotation-and-scale matrix about `center` carrying `startPoint` to
 * `endPoint` (how closely: falvoret.h), in row order; empty when startPoint
 * equals center. */
inline std::optional<std::array<double, 6>> GetRotationTransMat(Point center, Point startPoint,
                                                                Point endPoint) noexcept {
    std::array<double, 6> matrix{};
    if (::GetRotationTransMat(center, startPoint, endPoint, matrix.data()) != 1) {
        return std::nullopt;
    }
    return matrix;
}

namespace detail {

template <class Transform>
std::optional<std::vector<Point>> TransformPoints(PointsView points, Transform transform) noexcept {
    FALVORET_HPP_TRY {
        if (!CountFits(points)) return std::nullopt;
        if (points.size() == 0) return std::vector<Point>{};
        std::vector<Point> out(points.size());
        if (transform(int32_t(points.size()), points.data(), out.data()) != 1) return std::nullopt;
        return out;
    }
    FALVORET_HPP_CATCH_ALL(std::nullopt)
}

}  // namespace detail

/* `points` turned by `angle` degrees about `center`, one output per input
 * point; no points give an empty vector without calling the library. */
inline std::optional<std::vector<Point>> RotatePoints(Point center, double angle,
                                                      PointsView points) noexcept {
    return detail::TransformPoints(points, [&](int32_t n, const Point* in, Point* out) {
        return ::RotatePoints(center, angle, n, in, out);
    });
}

/* `points` mapped through the row-order 2x3 `matrix`; as RotatePoints. */
inline std::optional<std::vector<Point>> RotateAndScalePoints(const std::array<double, 6>& matrix,
                                                              PointsView points) noexcept {
    return detail::TransformPoints(points, [&](int32_t n, const Point* in, Point* out) {
        return ::RotateAndScalePoints(matrix.data(), n, in, out);
    });
}

/* Direction of end1 - vertex minus that of end2 - vertex, in [0, 360). */
inline std::optional<double> AngleBetweenTwoLine(Point vertex, Point end1, Point end2) noexcept {
    double angle = 0;
    if (::AngleBetweenTwoLine(vertex, end1, end2, &angle) != 1) return std::nullopt;
    return angle;
}

/* Where a line meets a contour: the contour index of the crossing near the
 * line's start and of the one near its end, each empty when not found. */
struct Crossings {
    std::optional<int32_t> start;
    std::optional<int32_t> end;
};

/* LineContourIntersection with its single-crossing answer folded in: both,
 * one or neither crossing; empty optional only when the call is refused (no
 * points) or fails. */
inline std::optional<Crossings> LineContourIntersection(PointsView points, Point lineStart,
                                                        Point lineEnd, int32_t tolerance,
                                                        bool extendLine = false) noexcept {
    if (!detail::CountFits(points)) return std::nullopt;
    // A marker no answer carries tells "refused, untouched" from "one crossing".
    constexpr uint8_t kUntouched = 0xFF;
    LineContourResult record{};
    record.hasStartCrossing = kUntouched;
    const FvBool answer = ::LineContourIntersection(points.data(), int32_t(points.size()),
                                                    lineStart, lineEnd, tolerance,
                                                    static_cast<FvBool>(extendLine ? 1 : 0), &record);
    if (answer != 1 && record.hasStartCrossing == kUntouched) return std::nullopt;
    Crossings crossings;
    if (record.hasStartCrossing) crossings.start = record.startCrossingIndex;
    if (record.hasEndCrossing) crossings.end = record.endCrossingIndex;
    return crossings;
}

#if defined(OPENCV_CORE_TYPES_HPP)
/* cv::Point in and out, for hosts that included OpenCV's core header first:
 * overloads only, so that every class above reads the same in every host
 * file. Points are read in place, so the two records must agree exactly;
 * answers are copied into cv::Point once. */
static_assert(sizeof(cv::Point) == sizeof(Point) && offsetof(cv::Point, x) == offsetof(Point, x) &&
                  offsetof(cv::Point, y) == offsetof(Point, y) &&
                  std::is_same<decltype(cv::Point::x), int32_t>::value,
              "cv::Point and Point share their layout");

namespace detail {

inline std::optional<std::vector<cv::Point>> AsCv(
    std::optional<std::vector<Point>> points) noexcept {
    FALVORET_HPP_TRY {
        if (!points) return std::nullopt;
        std::vector<cv::Point> out;
        out.reserve(points->size());
        for (const Point& p : *points) out.emplace_back(p.x, p.y);
        return out;
    }
    FALVORET_HPP_CATCH_ALL(std::nullopt)
}

inline Point FromCv(const cv::Point& p) noexcept { return Point{p.x, p.y}; }

inline PointsView View(const std::vector<cv::Point>& points) noexcept {
    return PointsView(reinterpret_cast<const Point*>(points.data()), points.size());
}

template <class P>
using IfCvPoint = std::enable_if_t<std::is_same<P, cv::Point>::value, int>;

}  // namespace detail

inline std::optional<uint64_t> RebuildBound(const std::vector<cv::Point>& points,
                                            int32_t margin) noexcept {
    return RebuildBound(detail::View(points), margin);
}

inline std::optional<int32_t> ContourArea(const std::vector<cv::Point>& points) noexcept {
    return ContourArea(detail::View(points));
}

/* The rebuilt outline as cv::Point, the shape cv::findContours returns. */
inline std::optional<std::vector<cv::Point>> GetContourPointByPoint(
    const std::vector<cv::Point>& points) noexcept {
    return detail::Rebuild<cv::Point>(::GetContourPointByPoint, kPointByPointMargin, detail::View(points));
}
inline std::optional<std::vector<cv::Point>> GetContourWithLineAA(
    const std::vector<cv::Point>& points) noexcept {
    return detail::Rebuild<cv::Point>(::GetContourWithLineAA, kLineAAMargin, detail::View(points));
}
inline std::optional<std::vector<cv::Point>> GetContourPointByPointEliminateSelfCross(
    const std::vector<cv::Point>& points) noexcept {
    return detail::Rebuild<cv::Point>(::GetContourPointByPointEliminateSelfCross, kEliminateSelfCrossMargin, detail::View(points));
}

inline std::optional<std::vector<cv::Point>> RotatePoints(
    const cv::Point& center, double angle, const std::vector<cv::Point>& points) noexcept {
    return detail::AsCv(RotatePoints(detail::FromCv(center), angle, detail::View(points)));
}
inline std::optional<std::vector<cv::Point>> RotateAndScalePoints(
    const std::array<double, 6>& matrix, const std::vector<cv::Point>& points) noexcept {
    return detail::AsCv(RotateAndScalePoints(matrix, detail::View(points)));
}

inline std::optional<Crossings> LineContourIntersection(const std::vector<cv::Point>& points,
                                                        const cv::Point& lineStart,
                                                        const cv::Point& lineEnd, int32_t tolerance,
                                                        bool extendLine = false) noexcept {
    return LineContourIntersection(detail::View(points), detail::FromCv(lineStart),
                                   detail::FromCv(lineEnd), tolerance, extendLine);
}

/* Templates so that braced points ({5, 5}) still pick the Point versions. */
template <class P, detail::IfCvPoint<P> = 0>
std::optional<std::array<double, 6>> GetRotationTransMat(const P& center, const P& startPoint,
                                                         const P& endPoint) noexcept {
    return GetRotationTransMat(detail::FromCv(center), detail::FromCv(startPoint),
                               detail::FromCv(endPoint));
}
template <class P, detail::IfCvPoint<P> = 0>
std::optional<double> AngleBetweenTwoLine(const P& vertex, const P& end1, const P& end2) noexcept {
    return AngleBetweenTwoLine(detail::FromCv(vertex), detail::FromCv(end1),
                               detail::FromCv(end2));
}
#endif /* OPENCV_CORE_TYPES_HPP */

}  // namespace falvoret

#undef FALVORET_HPP_TRY
#undef FALVORET_HPP_CATCH_ALL

#endif /* FALVORET_HPP */
