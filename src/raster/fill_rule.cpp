#include "raster/fill_rule.hpp"

#include <functional>

#include "raster/nearly_sorted.hpp"

namespace falvoret {

void FillSweep::Enter(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (y0 == y1) return;
    // From its upper end; the slope's sign is the same whichever way the
    // side runs.
    const int64_t upperX = y0 < y1 ? x0 : x1;
    active_.push_back(Side{std::max(y0, y1), upperX * kFixedOne, (x1 - x0) * kFixedOne / (y1 - y0)});
}

size_t FillSweep::SortedCrossings() {
    crossings_.resize(active_.size());
    for (size_t i = 0; i < active_.size(); ++i) crossings_[i] = active_[i].crossing;
    SortNearlySorted(crossings_.data(), crossings_.size(), std::less<int64_t>());
    return crossings_.size();
}

void FillSweep::Advance(int64_t y) {
    size_t kept = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        if (active_[i].bottom == y + 1) continue;
        active_[i].crossing += active_[i].slope;
        if (kept != i) active_[kept] = active_[i];
        ++kept;
    }
    active_.resize(kept);
}

}  // namespace falvoret
