#include "raster/runs/vote.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace falvoret {
namespace runs {

RunMask VoteFiveOfNine(const RunMask& mask) {
    const int32_t w = mask.Width(), h = mask.Height();
    RunMask voted(w, h);
    std::vector<int64_t> events, merged;  // column * 2, plus 1 for a rise
    std::vector<Run> row;
    for (int32_t y = 0; y < h; ++y) {
        row.clear();
        const int32_t rows[3] = {std::max(y - 1, 0), y, std::min(y + 1, h - 1)};
        if (mask.RowEmpty(rows[0]) && mask.RowEmpty(rows[1]) && mask.RowEmpty(rows[2])) {
            voted.AppendRow(row);
            continue;
        }
        // Set pixel x counts for the windows centred on x-1, x, x+1: nine
        // lists of events, each in order (a row's runs are), merged.
        events.clear();
        size_t ends[10] = {0};
        int lists = 0;
        for (const int32_t r : rows) {
            for (int k = -1; k <= 1; ++k) {
                for (const Run* run = mask.RowBegin(r); run != mask.RowEnd(r); ++run) {
                    // The edge columns repeat beyond the mask.
                    const int64_t a = run->begin == 0 ? -1 : run->begin;
                    const int64_t b = run->end == w ? int64_t{w} + 1 : run->end;
                    events.push_back((a + k) * 2 + 1);
                    events.push_back((b + k) * 2);
                }
                ends[++lists] = events.size();
            }
        }
        merged.resize(events.size());
        int64_t* from = events.data();
        int64_t* to = merged.data();
        for (int width = 1; width < lists; width *= 2) {
            for (int l = 0; l < lists; l += 2 * width) {
                const int m = std::min(l + width, lists), r = std::min(l + 2 * width, lists);
                std::merge(from + ends[l], from + ends[m], from + ends[m], from + ends[r], to + ends[l]);
            }
            std::swap(from, to);
        }
        if (from != events.data()) events.swap(merged);
        int count = 0;
        for (size_t i = 0; i < events.size();) {
            const int64_t at = events[i] >> 1;
            for (; i < events.size() && (events[i] >> 1) == at; ++i) count += (events[i] & 1) ? 1 : -1;
            if (count >= 5 && i < events.size()) {
                const int64_t begin = std::max<int64_t>(at, 0);
                const int64_t end = std::min<int64_t>(events[i] >> 1, w);
                if (begin < end) AddSorted(row, int32_t(begin), int32_t(end));
            }
        }
        voted.AppendRow(row);
    }
    return voted;
}

}  // namespace runs
}  // namespace falvoret
