#include "raster/runs/follow.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "raster/border_rule.hpp"

namespace falvoret {
namespace runs {
namespace {

using namespace border_rule;

// What the scan reads of a run's marks, kept as bits of one byte a run.
// A border pixel is kEastOpen only where its east neighbour is background,
// so only a run's last pixel can be; any other marked pixel is kFollowed.
// The scan asks of a run whether its first pixel is marked, and what the
// last marked pixel met in it reads: its last pixel's mark if that is
// marked, else kFollowed if any pixel is.
constexpr uint8_t kAnyMarked = 1;
constexpr uint8_t kFirstMarked = 2;
constexpr uint8_t kLastFollowed = 4;
constexpr uint8_t kLastEastOpen = 8;

// The mark of a run's last marked pixel, or `otherwise` when none is.
uint8_t LastMarkIn(uint8_t runMarks, uint8_t otherwise) {
    if (runMarks & kLastEastOpen) return kEastOpen;
    if (runMarks & (kLastFollowed | kAnyMarked)) return kFollowed;
    return otherwise;
}

// NextPixelSweep's direction on the neighbour bits `set`, found at once:
// the lowest set bit past `from` of the bits written twice over. The pixel
// followed from is set, so the sweep always finds one.
int NextSetDirection(int from, unsigned set) {
    const unsigned ahead = (set | set << 8) >> (from + 1);
    if (ahead == 0) return 7;
    return (from + 1 + __builtin_ctz(ahead)) & 7;
}

class Follower {
public:
    explicit Follower(const RunMask& mask)
        : mask_(mask), base_(mask.RowBegin(0)), marks_(mask.RunCount(), 0),
          cursor_(size_t(std::max(mask.Height(), 0))) {
        for (int32_t y = 0; y < mask.Height(); ++y) cursor_[size_t(y)] = uint32_t(mask.RowBegin(y) - base_);
    }

    std::vector<std::vector<PixelPoint>> FindAll() {
        std::vector<std::vector<PixelPoint>> found;
        for (int32_t y = 0; y < mask_.Height(); ++y) ScanRow(y, found);
        std::reverse(found.begin(), found.end());
        return found;
    }

private:
    // A border starts at a run's first pixel when that is unmarked and the
    // last marked pixel met on the row allows it; a border followed from
    // there may mark runs further on the row, read as the scan meets them.
    void ScanRow(int32_t y, std::vector<std::vector<PixelPoint>>& found) {
        uint8_t lastBorder = kBackground;  // none met yet: the frame
        for (const Run *r = mask_.RowBegin(y), *end = mask_.RowEnd(y); r != end; ++r) {
            const uint8_t& m = marks_[size_t(r - base_)];
            if (!(m & kFirstMarked) && StartsBorder(lastBorder)) found.push_back(Follow(r->begin, y));
            lastBorder = LastMarkIn(m, lastBorder);
        }
    }

    // The first run of row y that ends after column x - 1: the run holding
    // x when x is set. Each row keeps where its last lookup stood: a
    // border moves one pixel a step, so a lookup is mostly a step or two
    // along the runs; a return to the row far from there is searched.
    const Run* RunFrom(int64_t x, int32_t y) {
        const Run* first = mask_.RowBegin(y);
        const Run* last = mask_.RowEnd(y);
        const Run* r = base_ + cursor_[size_t(y)];
        const auto endsBefore = [x](const Run& run) { return run.end < x; };
        if (r < last && r->end < x) {
            ++r;
            if (r < last && r->end < x) r = std::partition_point(r + 1, last, endsBefore);
        } else if (r > first && (r - 1)->end >= x) {
            --r;
            if (r > first && (r - 1)->end >= x) r = std::partition_point(first, r - 1, endsBefore);
        }
        cursor_[size_t(y)] = uint32_t(r - base_);
        return r;
    }

    // Columns x - 1, x, x + 1 of row y as bits 0, 1, 2; 0 off the mask. At
    // most two runs reach those columns (runs never touch).
    unsigned ThreeColumns(int64_t x, int64_t y) {
        if (y < 0 || y >= mask_.Height()) return 0;
        const Run* r = RunFrom(x, int32_t(y));
        const Run* last = mask_.RowEnd(int32_t(y));
        unsigned bits = 0;
        for (int k = 0; k < 2 && r < last && r->begin <= x + 1; ++k, ++r) {
            const int64_t lo = std::max<int64_t>(r->begin - (x - 1), 0);
            const int64_t hi = std::min<int64_t>(r->end - (x - 1), 3);
            bits |= ((1u << hi) - 1) & ~((1u << lo) - 1);
        }
        return bits;
    }

    // Bit d set when the neighbour of set pixel (x, y) in direction d
    // (kStepX, kStepY) is set; `at` is left on the run holding the pixel.
    unsigned Around(int64_t x, int64_t y, const Run*& at) {
        const unsigned up = ThreeColumns(x, y - 1), down = ThreeColumns(x, y + 1);
        at = RunFrom(x, int32_t(y));
        const unsigned west = at->begin < x, east = at->end > x + 1;
        // In each row's bits, bit 0 is column x - 1, bit 1 x, bit 2 x + 1.
        return east | ((up >> 2) & 1) << 1 | ((up >> 1) & 1) << 2 | (up & 1) << 3 | west << 4 |
               (down & 1) << 5 | ((down >> 1) & 1) << 6 | ((down >> 2) & 1) << 7;
    }

    // Marks the visit of pixel x of run r.
    void Visit(const Run* r, int64_t x, bool eastOpen) {
        uint8_t m = kAnyMarked;
        if (x == r->begin) m |= kFirstMarked;
        if (x + 1 == r->end) m |= eastOpen ? kLastEastOpen : kLastFollowed;
        marks_[size_t(r - base_)] |= m;
    }

    // Along a run, a border moves a pixel a step the same way while the
    // row it sweeps past is empty: east, come from the west, with the row
    // below empty; west, come from the east, with the row above empty.
    // Takes all such steps from pixel (x, y) at once, short of a step onto
    // the start pixel (x0, y0), and returns the column reached.
    int64_t AlongRun(int64_t x, int64_t y, bool east, int64_t x0, int64_t y0,
                     std::vector<PixelPoint>& contour) {
        const Run* at = RunFrom(x, int32_t(y));
        const int64_t side = east ? y + 1 : y - 1;
        const Run* near = nullptr;  // the swept row's run that stops the steps
        const Run* nearEnd = nullptr;
        if (side >= 0 && side < mask_.Height()) {
            near = RunFrom(x, int32_t(side));
            nearEnd = mask_.RowEnd(int32_t(side));
        }
        int64_t to;  // the last pixel stepped from
        if (east) {
            to = int64_t{at->end} - 2;
            if (near != nullptr && near < nearEnd) to = std::min<int64_t>(to, int64_t{near->begin} - 2);
            if (y == y0 && x0 > x) to = std::min(to, x0 - 2);
            if (to < x) return x;
        } else {
            if (near != nullptr && near < nearEnd && near->begin <= x + 1) return x;
            to = int64_t{at->begin} + 1;
            if (near != nullptr && near > mask_.RowBegin(int32_t(side))) {
                to = std::max<int64_t>(to, int64_t{(near - 1)->end} + 1);
            }
            if (y == y0 && x0 < x) to = std::max(to, x0 + 2);
            if (to > x) return x;
        }
        uint8_t m = kAnyMarked;
        if (x == at->begin) m |= kFirstMarked;
        if (x + 1 == at->end) m |= kLastFollowed;
        marks_[size_t(at - base_)] |= m;
        const size_t had = contour.size();
        contour.resize(had + size_t(east ? to - x : x - to) + 1);
        PixelPoint* out = contour.data() + had;
        if (east) {
            for (int64_t p = x; p <= to; ++p) *out++ = PixelPoint(int(p), int(y));
            return to + 1;
        }
        for (int64_t p = x; p >= to; --p) *out++ = PixelPoint(int(p), int(y));
        return to - 1;
    }

    std::vector<PixelPoint> Follow(int64_t x0, int64_t y0) {
        std::vector<PixelPoint> contour;
        const Run* at;
        unsigned set = Around(x0, y0, at);
        int s = LastPixelDirection([&](int d) { return ((set >> d) & 1) != 0; });
        if (s == 4) {
            Visit(at, x0, true);
            contour.emplace_back(int(x0), int(y0));
            return contour;
        }
        const int64_t lastX = x0 + kStepX[s], lastY = y0 + kStepY[s];
        int64_t x = x0, y = y0;
        for (;;) {
            if (s == 4 || s == 0) x = AlongRun(x, y, s == 4, x0, y0, contour);
            const int from = s;
            set = Around(x, y, at);
            s = NextSetDirection(from, set);
            const int64_t nx = x + kStepX[s], ny = y + kStepY[s];
            Visit(at, x, SweptPastEast(from, s));
            contour.emplace_back(int(x), int(y));
            if (nx == x0 && ny == y0 && x == lastX && y == lastY) break;
            x = nx;
            y = ny;
            s = CameFrom(s);
        }
        return contour;
    }

    const RunMask& mask_;
    const Run* base_;               // run 0 of the mask
    std::vector<uint8_t> marks_;    // by run
    std::vector<uint32_t> cursor_;  // by row: the run its last lookup found
};

}  // namespace

std::vector<std::vector<PixelPoint>> FollowOuterBorders(const RunMask& mask) {
    return Follower(mask).FindAll();
}

}  // namespace runs
}  // namespace falvoret
