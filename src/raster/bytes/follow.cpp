#include "raster/bytes/follow.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/border_rule.hpp"
#include "raster/bytes/vector_isa.hpp"

namespace falvoret {
namespace bytes {

using namespace border_rule;

namespace {

// Follows the outer border that starts at `start` (canvas pixel x, y), marks
// it, and appends one point per step, in interior coordinates.
void FollowOuterBorder(uint8_t* start, ptrdiff_t step, int x, int y, std::vector<PixelPoint>& out) {
    ptrdiff_t delta[8];
    for (int s = 0; s < 8; ++s) delta[s] = kStepX[s] + kStepY[s] * step;
    PixelPoint pt(x - 1, y - 1);
    int s = LastPixelDirection([&](int d) { return start[delta[d]] != kBackground; });
    if (s == 4) {
        *start = kEastOpen;
        out.push_back(pt);
        return;
    }
    const uint8_t* last = start + delta[s];
    uint8_t* here = start;
    for (;;) {
        const int from = s;
        s = NextPixelSweep(from, [&](int d) { return here[delta[d]] != kBackground; }) & 7;
        uint8_t* next = here + delta[s];
        if (SweptPastEast(from, s)) {
            *here = kEastOpen;
        } else if (*here == kUnfollowed) {
            *here = kFollowed;
        }
        out.push_back(pt);
        pt.x += kStepX[s];
        pt.y += kStepY[s];
        if (next == start && here == last) break;
        here = next;
        s = CameFrom(s);
    }
}

// First column in [x, end) whose pixel is not `value`, or `end`: most of a
// mask is long runs of one value.
int SkipRun(const uint8_t* row, int x, int end, uint8_t value) {
#if FALVORET_X86
    const __m128i v = _mm_set1_epi8(char(value));
    for (; x <= end - 16; x += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, v)));
        if (same != 0xFFFFu) return x + __builtin_ctz(~same);
    }
#elif FALVORET_WASM_SIMD
    const v128_t v = wasm_i8x16_splat(int8_t(value));
    for (; x <= end - 16; x += 16) {
        const unsigned same = unsigned(wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(row + x), v)));
        if (same != 0xFFFFu) return x + __builtin_ctz(~same);
    }
#else
    // Eight bytes at a time elsewhere.
    const uint64_t v = uint64_t(value) * 0x0101010101010101u;
    for (; x <= end - 8; x += 8) {
        uint64_t block;
        std::memcpy(&block, row + x, 8);
        if (block != v) break;
    }
#endif
    while (x < end && row[x] == value) ++x;
    return x;
}

}  // namespace

std::vector<std::vector<PixelPoint>> FollowOuterBorders(const ByteMask& bordered) {
    std::vector<std::vector<PixelPoint>> found;
    const int width = bordered.width - 1, height = bordered.height - 1;
    const ptrdiff_t step = bordered.stride;
    for (int y = 1; y < height; ++y) {
        uint8_t* row = bordered.Row(y);
        // Column of the last traced border met on this row; 0 is the frame.
        int lastBorder = 0;
        uint8_t prev = kBackground;
        for (int x = 1;; ++x) {
            x = SkipRun(row, x, width, prev);
            if (x >= width) break;
            const uint8_t p = row[x];
            if (prev == kBackground && p == kUnfollowed) {
                if (StartsBorder(row[lastBorder])) {
                    found.emplace_back();
                    FollowOuterBorder(row + x, step, x, y, found.back());
                    lastBorder = x;
                    prev = row[x];
                    continue;
                }
            } else if (p == kBackground && (prev == kUnfollowed || prev == kFollowed)) {
                if (RemembersHoleStep(prev)) lastBorder = x - 1;
            } else if (IsFollowed(p)) {
                lastBorder = x;
            }
            prev = p;
        }
    }
    // Each contour found goes in front of those found before it.
    std::reverse(found.begin(), found.end());
    return found;
}

}  // namespace bytes
}  // namespace falvoret
