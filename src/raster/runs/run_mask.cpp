#include "raster/runs/run_mask.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace falvoret {
namespace runs {

RunMask::RunMask(int32_t width, int32_t height) : width_(width), height_(height) {
    rowStart_.reserve(size_t(std::max(height, 0)) + 1);
    rowStart_.push_back(0);
}

void RunMask::AppendRow(const std::vector<Run>& runs) {
    runs_.insert(runs_.end(), runs.begin(), runs.end());
    if (runs_.size() > UINT32_MAX) throw std::length_error("too many runs");
    rowStart_.push_back(uint32_t(runs_.size()));
}

bool RunMask::At(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    const Run* first = RowBegin(int32_t(y));
    const Run* last = RowEnd(int32_t(y));
    // The first run ending after x holds x when it begins at or before it.
    const Run* r = std::upper_bound(first, last, x, [](int64_t v, const Run& run) { return v < run.end; });
    return r != last && r->begin <= x;
}

}  // namespace runs
}  // namespace falvoret
