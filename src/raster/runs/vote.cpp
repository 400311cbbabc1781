#include "raster/runs/vote.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace falvoret {
namespace runs {
namespace {

// Where the number of set rows in a column changes, and by how much.
struct Step {
    int64_t at;  // 64 bits: the repeated last column may lie past INT32_MAX
    int64_t change;
};

// The column count of three rows (how many of them hold each column) as its
// steps in column order: the three rows' run ends merged, the edge columns
// repeated beyond the mask (a run from column 0 starts at -1, one to the
// last column ends one past the width).
void CountSteps(const RunMask& mask, const int32_t (&rows)[3], std::vector<Step>& out) {
    out.clear();
    const int32_t w = mask.Width();
    const Run* at[3];
    const Run* end[3];
    // Each run gives a rise at its begin and a fall at its end; `fall`
    // says which of the two is next for each row.
    bool fall[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
        at[k] = mask.RowBegin(rows[k]);
        end[k] = mask.RowEnd(rows[k]);
    }
    const auto next = [&](int k) -> int64_t {
        if (at[k] == end[k]) return INT64_MAX;
        if (fall[k]) return at[k]->end == w ? int64_t{w} + 1 : at[k]->end;
        return at[k]->begin == 0 ? -1 : at[k]->begin;
    };
    int64_t pos[3] = {next(0), next(1), next(2)};
    for (;;) {
        const int64_t x = std::min(pos[0], std::min(pos[1], pos[2]));
        if (x == INT64_MAX) break;
        int64_t change = 0;
        for (int k = 0; k < 3; ++k) {
            if (pos[k] != x) continue;
            change += fall[k] ? -1 : 1;
            if (fall[k]) ++at[k];
            fall[k] = !fall[k];
            pos[k] = next(k);
        }
        if (change != 0) out.push_back(Step{x, change});
    }
}

}  // namespace

RunMask VoteFiveOfNine(const RunMask& mask) {
    const int32_t w = mask.Width(), h = mask.Height();
    RunMask voted(w, h);
    std::vector<Step> steps;
    std::vector<Run> row;
    for (int32_t y = 0; y < h; ++y) {
        row.clear();
        const int32_t rows[3] = {std::max(y - 1, 0), y, std::min(y + 1, h - 1)};
        if (mask.RowEmpty(rows[0]) && mask.RowEmpty(rows[1]) && mask.RowEmpty(rows[2])) {
            voted.AppendRow(row);
            continue;
        }
        // The window centred on x counts columns x - 1, x, x + 1: the column
        // count's steps met three times, one column early, on time and one
        // column late, in one sweep.
        CountSteps(mask, rows, steps);
        const size_t n = steps.size();
        size_t i[3] = {0, 0, 0};
        int64_t count = 0;
        for (;;) {
            int64_t at = INT64_MAX;
            for (int k = 0; k < 3; ++k) {
                if (i[k] < n) at = std::min(at, steps[i[k]].at + (k - 1));
            }
            if (at == INT64_MAX) break;
            for (int k = 0; k < 3; ++k) {
                if (i[k] < n && steps[i[k]].at + (k - 1) == at) count += steps[i[k]++].change;
            }
            if (count < 5) continue;
            int64_t until = INT64_MAX;
            for (int k = 0; k < 3; ++k) {
                if (i[k] < n) until = std::min(until, steps[i[k]].at + (k - 1));
            }
            const int64_t begin = std::max<int64_t>(at, 0);
            const int64_t end = std::min<int64_t>(until, w);
            if (begin < end) AddSorted(row, int32_t(begin), int32_t(end));
        }
        voted.AppendRow(row);
    }
    return voted;
}

}  // namespace runs
}  // namespace falvoret
