#include "raster/sparse/border_follow.hpp"

#include <algorithm>
#include <climits>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace falvoret {
namespace sparse {
namespace {

// Neighbour directions by code: east, then counter-clockwise on screen
// (y grows downward).
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Marks left on followed border pixels: kVisited on each, kEastOpen where
// the pixel's empty east neighbour was looked at (this one wins over the
// other). A pixel of the mask without a mark reads as kUnmarked.
constexpr int kUnmarked = 1;
constexpr int kVisited = 2;
constexpr int kEastOpen = -126;

// Marks as the list of visits the following made, chained by row: a
// pixel's mark at any moment follows from its visits so far (kEastOpen when
// any visit found its east neighbour empty, else kVisited), so the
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
    void Row(int32_t y, std::vector<std::pair<int32_t, int>>& out, int32_t after = -1) const {
        out.clear();
        for (int32_t n = rowHead_[size_t(y)]; n > after; n = visits_[size_t(n)].next) {
            out.emplace_back(visits_[size_t(n)].x, visits_[size_t(n)].eastOpen ? kEastOpen : kVisited);
        }
        // kEastOpen (negative) sorts first among a column's visits and wins.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  out.end());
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
    // The mark of column x of the scanned row (read from its gathered marks).
    int MarkAt(int64_t x) const {
        const auto m = std::lower_bound(rowMarks_.begin(), rowMarks_.end(), std::make_pair(int32_t(x), INT_MIN));
        return m != rowMarks_.end() && m->first == x ? m->second : kUnmarked;
    }

    void ScanRow(int32_t y, std::vector<std::vector<PixelPoint>>& found) {
        const int32_t width = mask_.Width();
        const Run* run = mask_.RowBegin(y);
        const Run* runsEnd = mask_.RowEnd(y);
        if (run == runsEnd) return;
        marks_.Row(y, rowMarks_);
        int prev = 0;
        int64_t lastBorder = -1;  // column of the last border pixel met; -1: the frame
        int64_t x = 0;
        for (;;) {
            // The next column whose value differs from `prev`.
            int64_t at;
            if (prev == 0) {
                while (run != runsEnd && run->end <= x) ++run;
                if (run == runsEnd) break;
                at = std::max<int64_t>(x, run->begin);
            } else {
                auto m = std::lower_bound(rowMarks_.begin(), rowMarks_.end(), std::make_pair(int32_t(x), INT_MIN));
                if (prev == kUnmarked) {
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
            const int p = at < run->end && at >= run->begin ? MarkAt(at) : 0;
            if (prev == 0 && p == kUnmarked) {
                const int last = lastBorder < 0 ? 0 : MarkAt(lastBorder);
                if (last > 0) {
                    // Inside a region already followed (in one of its holes).
                    prev = p;
                } else {
                    const int32_t before = marks_.Latest(y);
                    found.push_back(Follow(at, y));
                    TakeNewMarks(y, before, at);
                    lastBorder = at;
                    prev = MarkAt(at);
                }
            } else if (p == 0 && prev >= kUnmarked) {
                if (prev == kVisited) lastBorder = at - 1;
                prev = 0;
            } else {
                prev = p;
                if (p != 0 && p != kUnmarked) lastBorder = at;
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
        const auto keep = std::lower_bound(rowMarks_.begin(), rowMarks_.end(),
                                           std::make_pair(int32_t(from), INT_MIN));
        merged_.clear();
        std::merge(keep, rowMarks_.end(), newMarks_.begin(), newMarks_.end(), std::back_inserter(merged_));
        // kEastOpen sorts first among a column's entries and wins.
        merged_.erase(std::unique(merged_.begin(), merged_.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      merged_.end());
        rowMarks_.swap(merged_);
    }

    std::vector<PixelPoint> Follow(int64_t x0, int64_t y0) {
        std::vector<PixelPoint> contour;
        auto set = [&](int64_t x, int64_t y, int s) { return mask_.At(x + kStepX[s], y + kStepY[s]); };
        // Clockwise from the west for the first neighbour, which is the
        // last pixel of the border.
        int s = 4;
        do {
            s = (s - 1) & 7;
        } while (!set(x0, y0, s) && s != 4);
        if (s == 4) {
            marks_.Visit(x0, y0, true);
            contour.emplace_back(int(x0), int(y0));
            return contour;
        }
        const int64_t lastX = x0 + kStepX[s], lastY = y0 + kStepY[s];
        int64_t x = x0, y = y0;
        for (;;) {
            const int from = s;
            int64_t nx = x, ny = y;
            while (s < 15) {
                ++s;
                nx = x + kStepX[s & 7];
                ny = y + kStepY[s & 7];
                if (mask_.At(nx, ny)) break;
            }
            s &= 7;
            marks_.Visit(x, y, unsigned(s - 1) < unsigned(from));
            contour.emplace_back(int(x), int(y));
            if (nx == x0 && ny == y0 && x == lastX && y == lastY) break;
            x = nx;
            y = ny;
            s = (s + 4) & 7;
        }
        return contour;
    }

    const RunMask& mask_;
    Marks marks_;
    std::vector<std::pair<int32_t, int>> rowMarks_;  // the scanned row's marks
    std::vector<std::pair<int32_t, int>> newMarks_, merged_;  // scratch of TakeNewMarks
};

}  // namespace

std::vector<std::vector<PixelPoint>> FindExternalContours(const RunMask& mask) {
    return Follower(mask).FindAll();
}

}  // namespace sparse
}  // namespace falvoret
