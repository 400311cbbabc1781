// A binary mask kept as sorted runs of set pixels, row by row: memory grows
// with the mask's boundary and its number of rows, not with its area.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace falvoret {
namespace runs {

// Set pixels [begin, end) of one row.
struct Run {
    int32_t begin;
    int32_t end;
};

// Adds [begin, end) to runs sorted by begin, joining it to the last run when
// they overlap or touch.
inline void AddSorted(std::vector<Run>& runs, int32_t begin, int32_t end) {
    if (!runs.empty() && begin <= runs.back().end) {
        runs.back().end = std::max(runs.back().end, end);
    } else {
        runs.push_back(Run{begin, end});
    }
}

class RunMask {
public:
    RunMask(int32_t width, int32_t height);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // Rows must be appended in order, from row 0; runs sorted, disjoint and
    // not touching, each within [0, width).
    void AppendRow(const std::vector<Run>& runs);

    const Run* RowBegin(int32_t y) const { return runs_.data() + rowStart_[size_t(y)]; }
    const Run* RowEnd(int32_t y) const { return runs_.data() + rowStart_[size_t(y) + 1]; }
    bool RowEmpty(int32_t y) const { return rowStart_[size_t(y)] == rowStart_[size_t(y) + 1]; }

    size_t RunCount() const { return runs_.size(); }

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> rowStart_;  // rows appended so far + 1 entries
    std::vector<Run> runs_;
};

}  // namespace runs
}  // namespace falvoret
