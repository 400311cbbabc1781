#include "raster/fill_rule.hpp"

#include <algorithm>
#include <functional>

#include "raster/nearly_sorted.hpp"

namespace falvoret {

void FillSweep::AddSide(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (y0 == y1) return;
    // From its upper end; the slope's sign is the same whichever way the
    // side runs.
    const int64_t upperX = y0 < y1 ? x0 : x1;
    sides_.push_back(Side{std::min(y0, y1), std::max(y0, y1), upperX * kFixedOne,
                          (x1 - x0) * kFixedOne / (y1 - y0)});
}

void FillSweep::Start() {
    std::sort(sides_.begin(), sides_.end(), [](const Side& a, const Side& b) { return a.top < b.top; });
    if (sides_.empty()) return;
    top_ = row_ = end_ = sides_.front().top;
    for (const Side& s : sides_) end_ = std::max(end_, s.bottom);
}

size_t FillSweep::SortedCrossings() {
    while (next_ < sides_.size() && sides_[next_].top == row_) active_.push_back(sides_[next_++]);
    crossings_.resize(active_.size());
    for (size_t i = 0; i < active_.size(); ++i) crossings_[i] = active_[i].crossing;
    SortNearlySorted(crossings_.data(), crossings_.size(), std::less<int64_t>());
    return crossings_.size();
}

void FillSweep::Advance() {
    // Sides whose last row this was leave; the others move on a row.
    size_t kept = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        if (active_[i].bottom == row_ + 1) continue;
        active_[i].crossing += active_[i].slope;
        if (kept != i) active_[kept] = active_[i];
        ++kept;
    }
    active_.resize(kept);
    ++row_;
}

}  // namespace falvoret
