#include "raster/runs/follow.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "raster/border_rule.hpp"

namespace falvoret {
namespace runs {
namespace {

using namespace border_rule;

// One followed pixel of a row and its mark (kFollowed or kEastOpen).
using ColumnMark = std::pair<int32_t, uint8_t>;

// Column order; among one column's marks kEastOpen comes first, and the
// first of a column is the one that counts.
bool ByColumnEastOpenFirst(const ColumnMark& a, const ColumnMark& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second == kEastOpen && b.second != kEastOpen;
}
bool SameColumn(const ColumnMark& a, const ColumnMark& b) { return a.first == b.first; }

// The first mark at or after column x.
std::vector<ColumnMark>::const_iterator FirstFrom(const std::vector<ColumnMark>& marks, int64_t x) {
    return std::lower_bound(marks.begin(), marks.end(), x,
                            [](const ColumnMark& m, int64_t column) { return m.first < column; });
}

// Marks as the list of visits the following made, chained by row: a
// pixel's mark at any moment follows from its visits so far (kEastOpen when
// any visit found its east neighbour empty, else kFollowed), so the
// following only appends and the scan reads one row's marks at a time.
class Marks {
public:
    explicit Marks(int32_t height) : rowHead_(size_t(std::max(height, 0)), -1) {}

    void Visit(int64_t x, int64_t y, bool eastOpen) {
        // Visits are chained by int32 index; an outline that long has no
        // int32 count either.
        if (visits_.size() >= size_t(INT32_MAX)) throw std::length_error("border too long");
        visits_.push_back(VisitRecord{int32_t(x), eastOpen, rowHead_[size_t(y)]});
        rowHead_[size_t(y)] = int32_t(visits_.size() - 1);
    }

    // Index of row y's latest visit, or -1.
    int32_t Latest(int32_t y) const { return rowHead_[size_t(y)]; }

    // The columns of row y marked by visits after visit `after` (-1: all of
    // them) with their marks from those visits, in column order. Visits
    // that are many for the columns they span are put in order on a scratch
    // row of marks; others are sorted.
    void Row(int32_t y, std::vector<ColumnMark>& out, int32_t after = -1) {
        out.clear();
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        size_t n = 0;
        for (int32_t k = rowHead_[size_t(y)]; k > after; k = visits_[size_t(k)].next) {
            lo = std::min(lo, visits_[size_t(k)].x);
            hi = std::max(hi, visits_[size_t(k)].x);
            ++n;
        }
        if (n == 0) return;
        const uint64_t span = uint64_t(int64_t{hi} - lo) + 1;
        if (span <= kColumnsPerVisit * n) {
            // 0: unvisited, 1: kFollowed, 2: kEastOpen (which wins).
            if (scratch_.size() < span) scratch_.resize(size_t(span), 0);
            for (int32_t k = rowHead_[size_t(y)]; k > after; k = visits_[size_t(k)].next) {
                uint8_t& v = scratch_[size_t(visits_[size_t(k)].x - lo)];
                v = std::max<uint8_t>(v, visits_[size_t(k)].eastOpen ? 2 : 1);
            }
            for (size_t i = 0; i < span; ++i) {
                if (scratch_[i] == 0) continue;
                out.emplace_back(int32_t(lo + int64_t(i)), scratch_[i] == 2 ? kEastOpen : kFollowed);
                scratch_[i] = 0;
            }
            return;
        }
        for (int32_t k = rowHead_[size_t(y)]; k > after; k = visits_[size_t(k)].next) {
            out.emplace_back(visits_[size_t(k)].x, visits_[size_t(k)].eastOpen ? kEastOpen : kFollowed);
        }
        std::sort(out.begin(), out.end(),
                  [](const ColumnMark& a, const ColumnMark& b) { return ByColumnEastOpenFirst(a, b); });
        out.erase(std::unique(out.begin(), out.end(), SameColumn), out.end());
    }

private:
    struct VisitRecord {
        int32_t x;
        bool eastOpen;
        int32_t next;  // the row's previous visit, or -1
    };
    // Below this many columns a visit, a scan of the columns costs less
    // than sorting the visits.
    static constexpr uint64_t kColumnsPerVisit = 16;

    std::vector<int32_t> rowHead_;
    std::vector<VisitRecord> visits_;
    std::vector<uint8_t> scratch_;  // all 0 between rows
};

// The set neighbours of a pixel, read off the runs of its three rows. Each
// row keeps its place among its runs from one call to the next: a border
// moves one pixel a step, so a lookup is a step or two along the runs
// rather than a search.
class Neighbourhood {
public:
    explicit Neighbourhood(const RunMask& mask) : mask_(mask) {}

    // Bit d set when the neighbour in direction d (kStepX, kStepY) is set.
    unsigned Around(int64_t x, int64_t y) {
        const unsigned up = ThreeColumns(x, y - 1), mid = ThreeColumns(x, y);
        const unsigned down = ThreeColumns(x, y + 1);
        // In each row's bits, bit 0 is column x - 1, bit 1 x, bit 2 x + 1.
        return ((mid >> 2) & 1) | ((up >> 2) & 1) << 1 | ((up >> 1) & 1) << 2 | (up & 1) << 3 |
               (mid & 1) << 4 | (down & 1) << 5 | ((down >> 1) & 1) << 6 | ((down >> 2) & 1) << 7;
    }

private:
    // Columns x - 1, x, x + 1 of row y as bits 0, 1, 2; 0 off the mask.
    unsigned ThreeColumns(int64_t x, int64_t y) {
        if (y < 0 || y >= mask_.Height()) return 0;
        const Run* first = mask_.RowBegin(int32_t(y));
        const Run* last = mask_.RowEnd(int32_t(y));
        if (first == last) return 0;
        // The first run ending after column x - 1.
        Cursor& c = cursors_[size_t(y % 3)];
        const Run* r;
        if (c.row == y) {
            r = c.at;
            while (r > first && (r - 1)->end > x - 1) --r;
            while (r < last && r->end <= x - 1) ++r;
        } else {
            r = std::upper_bound(first, last, x - 1, [](int64_t v, const Run& run) { return v < run.end; });
        }
        c = Cursor{y, r};
        unsigned bits = 0;
        for (; r < last && r->begin <= x + 1; ++r) {
            const int64_t lo = std::max<int64_t>(r->begin - (x - 1), 0);
            const int64_t hi = std::min<int64_t>(r->end - (x - 1), 3);
            bits |= ((1u << hi) - 1) & ~((1u << lo) - 1);
        }
        return bits;
    }

    struct Cursor {
        int64_t row = -1;
        const Run* at = nullptr;
    };
    const RunMask& mask_;
    Cursor cursors_[3];  // rows y - 1, y, y + 1 of the last call, by row % 3
};

class Follower {
public:
    explicit Follower(const RunMask& mask) : mask_(mask), marks_(mask.Height()), around_(mask) {}

    std::vector<std::vector<PixelPoint>> FindAll() {
        std::vector<std::vector<PixelPoint>> found;
        for (int32_t y = 0; y < mask_.Height(); ++y) ScanRow(y, found);
        std::reverse(found.begin(), found.end());
        return found;
    }

private:
    // The scanned row's first mark at or after column x. The scan asks for
    // columns left to right, so the marks are walked, not searched.
    size_t MarkFrom(int64_t x) {
        while (cursor_ < rowMarks_.size() && rowMarks_[cursor_].first < x) ++cursor_;
        return cursor_;
    }

    // The mark of set column x of the scanned row (read from its gathered marks).
    uint8_t MarkAt(int64_t x) {
        const size_t m = MarkFrom(x);
        return m < rowMarks_.size() && rowMarks_[m].first == x ? rowMarks_[m].second : kUnfollowed;
    }

    void ScanRow(int32_t y, std::vector<std::vector<PixelPoint>>& found) {
        const int32_t width = mask_.Width();
        const Run* run = mask_.RowBegin(y);
        const Run* runsEnd = mask_.RowEnd(y);
        if (run == runsEnd) return;
        marks_.Row(y, rowMarks_);
        cursor_ = 0;
        uint8_t prev = kBackground;
        // The mark of the last border pixel met on the row (kBackground: none
        // yet, the frame). Marks change only where a border is followed,
        // after which the pixel met is the border's start.
        uint8_t lastBorder = kBackground;
        int64_t x = 0;
        for (;;) {
            // The next column whose value differs from `prev`.
            int64_t at;
            if (prev == kBackground) {
                while (run != runsEnd && run->end <= x) ++run;
                if (run == runsEnd) break;
                at = std::max<int64_t>(x, run->begin);
            } else {
                size_t m = MarkFrom(x);
                if (prev == kUnfollowed) {
                    at = run->end;
                    if (m < rowMarks_.size()) at = std::min<int64_t>(at, rowMarks_[m].first);
                } else {
                    at = x;
                    while (at < run->end && m < rowMarks_.size() && rowMarks_[m].first == at &&
                           rowMarks_[m].second == prev) {
                        ++at;
                        ++m;
                    }
                    cursor_ = m;
                }
            }
            if (at >= width) break;
            const uint8_t p = at < run->end && at >= run->begin ? MarkAt(at) : kBackground;
            if (prev == kBackground && p == kUnfollowed) {
                if (!StartsBorder(lastBorder)) {
                    prev = p;
                } else {
                    const int32_t before = marks_.Latest(y);
                    found.push_back(Follow(at, y));
                    TakeNewMarks(y, before, at);
                    prev = MarkAt(at);
                    lastBorder = prev;
                }
            } else if (p == kBackground && (prev == kUnfollowed || prev == kFollowed)) {
                if (RemembersHoleStep(prev)) lastBorder = prev;
                prev = kBackground;
            } else {
                prev = p;
                if (IsFollowed(p)) lastBorder = p;
            }
            x = at + 1;
        }
    }

    // After a border was followed from column `from` of row y: the row's
    // marks from column `from` on, with those of the new visits merged in
    // (the scan never looks left of `from` again). Only the new visits are
    // read, so many borders starting on one row cost no more than their own
    // marks.
    void TakeNewMarks(int32_t y, int32_t before, int64_t from) {
        marks_.Row(y, newMarks_, before);
        const auto keep = FirstFrom(rowMarks_, from);
        merged_.clear();
        std::merge(keep, std::vector<ColumnMark>::const_iterator(rowMarks_.end()), newMarks_.begin(),
                   newMarks_.end(), std::back_inserter(merged_), ByColumnEastOpenFirst);
        merged_.erase(std::unique(merged_.begin(), merged_.end(), SameColumn), merged_.end());
        rowMarks_.swap(merged_);
        cursor_ = 0;
    }

    std::vector<PixelPoint> Follow(int64_t x0, int64_t y0) {
        std::vector<PixelPoint> contour;
        unsigned set = around_.Around(x0, y0);
        int s = LastPixelDirection([&](int d) { return ((set >> d) & 1) != 0; });
        if (s == 4) {
            marks_.Visit(x0, y0, true);
            contour.emplace_back(int(x0), int(y0));
            return contour;
        }
        const int64_t lastX = x0 + kStepX[s], lastY = y0 + kStepY[s];
        int64_t x = x0, y = y0;
        for (;;) {
            const int from = s;
            set = around_.Around(x, y);
            s = NextPixelSweep(from, [&](int d) { return ((set >> d) & 1) != 0; }) & 7;
            const int64_t nx = x + kStepX[s], ny = y + kStepY[s];
            marks_.Visit(x, y, SweptPastEast(from, s));
            contour.emplace_back(int(x), int(y));
            if (nx == x0 && ny == y0 && x == lastX && y == lastY) break;
            x = nx;
            y = ny;
            s = CameFrom(s);
        }
        return contour;
    }

    const RunMask& mask_;
    Marks marks_;
    Neighbourhood around_;
    std::vector<ColumnMark> rowMarks_;  // the scanned row's marks
    size_t cursor_ = 0;                 // where MarkFrom last stood in them
    std::vector<ColumnMark> newMarks_, merged_;  // scratch of TakeNewMarks
};

}  // namespace

std::vector<std::vector<PixelPoint>> FollowOuterBorders(const RunMask& mask) {
    return Follower(mask).FindAll();
}

}  // namespace runs
}  // namespace falvoret
