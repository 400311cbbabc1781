/*
 * Packs the rows' runs into one array, row y lying between offsets y and y + 1.
 */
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
    // Must come before the cast below, which would silently wrap a larger count.
    if (runs_.size() > UINT32_MAX) throw std::length_error("too many runs");
    rowStart_.push_back(uint32_t(runs_.size()));
}

}  // namespace runs
}  // namespace falvoret
