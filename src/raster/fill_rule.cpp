#include "raster/fill_rule.hpp"

#include <algorithm>
#include <utility>

namespace falvoret {

bool MakeFillEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1, FillEdge& out) {
    if (y0 == y1) return false;
    const bool down = y0 < y1;
    out.top = down ? y0 : y1;
    out.bottom = down ? y1 : y0;
    out.x = (down ? x0 : x1) * kCrossingOne;
    out.step = (x1 - x0) * kCrossingOne / (y1 - y0);
    return true;
}

namespace {

// Edges in order of their top rows, ties in their given order: as given
// when they come so (a caller may place them by row as it makes them).
void SortByTop(std::vector<FillEdge>& edges) {
    const auto byTop = [](const FillEdge& a, const FillEdge& b) { return a.top < b.top; };
    if (std::is_sorted(edges.begin(), edges.end(), byTop)) return;
    std::stable_sort(edges.begin(), edges.end(), byTop);
}

}  // namespace

FillSweep::FillSweep(std::vector<FillEdge> edges, int64_t width)
    : edges_(std::move(edges)), width_(width) {
    if (edges_.empty()) return;
    SortByTop(edges_);
    firstRow_ = edges_.front().top;
    endRow_ = firstRow_;
    for (const FillEdge& e : edges_) endRow_ = std::max(endRow_, e.bottom);
    row_ = firstRow_;
}

void FillSweep::MoveTo(int64_t y) {
    // A kept edge has not reached its bottom, so step * (y - row_) stays
    // within its own run of x and cannot overflow.
    const int64_t rows = y - row_;
    size_t kept = 0;
    for (const Active& a : active_) {
        if (a.bottom <= y) continue;
        active_[kept++] = Active{a.x + a.step * rows, a.step, a.bottom};
    }
    active_.resize(kept);
    // Edges that start here join at the end; the sort places them.
    for (; next_ < edges_.size() && edges_[next_].top <= y; ++next_) {
        const FillEdge& e = edges_[next_];
        if (e.bottom > y) active_.push_back(Active{e.x + e.step * (y - e.top), e.step, e.bottom});
    }
    row_ = y;
}

bool FillSweep::SortKept() {
    // Insertion sort from the last row's order: a few moves on rows of an
    // ordinary outline, where crossings keep their places. It gives up once
    // the moves pass a few per crossing, where a fresh sort is cheaper.
    const size_t n = active_.size();
    size_t budget = 4 * n + 64;
    for (size_t i = 1; i < n; ++i) {
        const Active item = active_[i];
        size_t j = i;
        for (; j > 0 && item.x < active_[j - 1].x; --j) {
            active_[j] = active_[j - 1];
            if (--budget == 0) {
                active_[j - 1] = item;
                return false;
            }
        }
        active_[j] = item;
    }
    return true;
}

void FillSweep::PairsToRuns(std::vector<ColumnRun>& out) const {
    // At most one run a pair, written by index.
    out.resize(active_.size() / 2);
    size_t n = 0;
    for (size_t k = 0; k + 1 < active_.size(); k += 2) {
        const int64_t left = (active_[k].x + kCrossingOne - 1) >> kCrossingShift;
        const int64_t right = active_[k + 1].x >> kCrossingShift;
        if (left > right) continue;
        // Sorted pairs: a span starts no further left than the last ended.
        if (n > 0 && left <= out[n - 1].right + 1) {
            out[n - 1].right = std::max(out[n - 1].right, right);
        } else {
            out[n++] = ColumnRun{left, right};
        }
    }
    out.resize(n);
}

void FillSweep::ParityToRuns(std::vector<ColumnRun>& out) {
    // Column c is filled when an odd number of crossings lie left of it, or
    // a crossing falls exactly on it: the same columns as pairing the sorted
    // crossings (each row holds an even number of them).
    if (toggles_.empty()) {
        toggles_.assign(size_t(width_) + 2, 0);
        exact_.assign(size_t(width_) + 1, 0);
    }
    int64_t lo = width_, hi = -1;
    for (const Active& a : active_) {
        const int64_t c = a.x >> kCrossingShift;
        toggles_[size_t(c + 1)] ^= 1;
        if ((a.x & (kCrossingOne - 1)) == 0) exact_[size_t(c)] = 1;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    // A run begins at a crossing's column at the latest: at most one a
    // crossing, written by index.
    out.resize(active_.size());
    size_t n = 0;
    uint8_t parity = 0;
    int64_t start = -1;
    for (int64_t c = lo; c <= hi + 1; ++c) {
        parity ^= toggles_[size_t(c)];
        toggles_[size_t(c)] = 0;
        const bool filled = (parity | exact_[size_t(c)]) != 0;
        exact_[size_t(c)] = 0;
        if (filled && start < 0) start = c;
        if (!filled && start >= 0) {
            out[n++] = ColumnRun{start, c - 1};
            start = -1;
        }
    }
    out.resize(n);
}

void FillSweep::Row(int64_t y, std::vector<ColumnRun>& out) {
    out.clear();
    MoveTo(y);
    if (active_.empty()) return;
    const bool dense = uint64_t(width_) <= kColumnsPerCrossing * uint64_t(active_.size());
    // After a row read by parity the order is lost: the next dense row is
    // read the same way, and a sparse one sorted afresh.
    if (unordered_ || !SortKept()) {
        if (dense) {
            unordered_ = true;
            ParityToRuns(out);
            return;
        }
        std::sort(active_.begin(), active_.end(), [](const Active& a, const Active& b) { return a.x < b.x; });
    }
    unordered_ = false;
    PairsToRuns(out);
}

}  // namespace falvoret
