// Sorting the short, nearly sorted rows of a sweep.
#pragma once

#include <algorithm>
#include <cstddef>

namespace falvoret {

// Rows of ordinary outlines hold a handful of entries, nearly in order from
// one row to the next: insertion sort is fastest there, std::sort beyond.
template <class T, class Less>
void SortNearlySorted(T* v, size_t n, Less less) {
    if (n > 24) {
        std::sort(v, v + n, less);
        return;
    }
    for (size_t i = 1; i < n; ++i) {
        const T item = v[i];
        size_t j = i;
        for (; j > 0 && less(item, v[j - 1]); --j) v[j] = v[j - 1];
        v[j] = item;
    }
}

}  // namespace falvoret
