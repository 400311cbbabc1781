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
    // them) with their marks from those visits, in column order.
    void Row(int32_t y, std::vector<ColumnMark>& out, int32_t after = -1) const {
        out.clear();
        for (int32_t n = rowHead_[size_t(y)]; n > after; n = visits_[size_t(n)].next) {
            out.emplace_back(visits_[size_t(n)].x, visits_[size_t(n)].eastOpen ? kEastOpen : kFollowed);
        }
        std::sort(out.begin(), out.end(), ByColumnEastOpenFirst);
        out.erase(std::unique(out.begin(), out.end(), SameColumn), out.end());
    }

private:
    struct VisitRecord {
        int32_t x;
        bool eastOpen;
        int32_t next;  // the row's previous visit, or -1
    };
    std::vector<int32_t> rowHead_;
    std::vector<VisitRecord> visits_;
};

class Follower {
public:
    explicit Follower(const RunMask& mask) : mask_(mask), marks_(mask.Height()) {}

    std::vector<std::vector<PixelPoint>> FindAll() {
        std::vector<std::vector<PixelPoint>> found;
        for (int32_t y = 0; y < mask_.Height(); ++y) ScanRow(y, found);
        std::reverse(found.begin(), found.end());
        return found;
    }

private:
    // The mark of set column x of the scanned row (read from its gathered marks).
    uint8_t MarkAt(int64_t x) const {
        const auto m = FirstFrom(rowMarks_, x);
        return m != rowMarks_.end() && m->first == x ? m->second : kUnfollowed;
    }

    void ScanRow(int32_t y, std::vector<std::vector<PixelPoint>>& found) {
        const int32_t width = mask_.Width();
        const Run* run = mask_.RowBegin(y);
        const Run* runsEnd = mask_.RowEnd(y);
        if (run == runsEnd) return;
        marks_.Row(y, rowMarks_);
        uint8_t prev = kBackground;
        int64_t lastBorder = -1;  // column of the last border pixel met; -1: the frame
        int64_t x = 0;
        for (;;) {
            // The next column whose value differs from `prev`.
            int64_t at;
            if (prev == kBackground) {
                while (run != runsEnd && run->end <= x) ++run;
                if (run == runsEnd) break;
                at = std::max<int64_t>(x, run->begin);
            } else {
                auto m = FirstFrom(rowMarks_, x);
                if (prev == kUnfollowed) {
                    at = run->end;
                    if (m != rowMarks_.end()) at = std::min<int64_t>(at, m->first);
                } else {
                    at = x;
                    while (at < run->end && m != rowMarks_.end() && m->first == at && m->second == prev) {
                        ++at;
                        ++m;
                    }
                }
            }
            if (at >= width) break;
            const uint8_t p = at < run->end && at >= run->begin ? MarkAt(at) : kBackground;
            if (prev == kBackground && p == kUnfollowed) {
                const uint8_t last = lastBorder < 0 ? kBackground : MarkAt(lastBorder);
                if (!StartsBorder(last)) {
                    prev = p;
                } else {
                    const int32_t before = marks_.Latest(y);
                    found.push_back(Follow(at, y));
                    TakeNewMarks(y, before, at);
                    lastBorder = at;
                    prev = MarkAt(at);
                }
            } else if (p == kBackground && (prev == kUnfollowed || prev == kFollowed)) {
                if (RemembersHoleStep(prev)) lastBorder = at - 1;
                prev = kBackground;
            } else {
                prev = p;
                if (IsFollowed(p)) lastBorder = at;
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
    }

    std::vector<PixelPoint> Follow(int64_t x0, int64_t y0) {
        std::vector<PixelPoint> contour;
        int s = LastPixelDirection([&](int d) { return mask_.At(x0 + kStepX[d], y0 + kStepY[d]); });
        if (s == 4) {
            marks_.Visit(x0, y0, true);
            contour.emplace_back(int(x0), int(y0));
            return contour;
        }
        const int64_t lastX = x0 + kStepX[s], lastY = y0 + kStepY[s];
        int64_t x = x0, y = y0;
        for (;;) {
            const int from = s;
            s = NextPixelSweep(from, [&](int d) { return mask_.At(x + kStepX[d], y + kStepY[d]); }) & 7;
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
    std::vector<ColumnMark> rowMarks_;  // the scanned row's marks
    std::vector<ColumnMark> newMarks_, merged_;  // scratch of TakeNewMarks
};

}  // namespace

std::vector<std::vector<PixelPoint>> FollowOuterBorders(const RunMask& mask) {
    return Follower(mask).FindAll();
}

}  // namespace runs
}  // namespace falvoret
