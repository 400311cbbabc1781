// The row passes of the mask vote, written once over a small set of vector
// operations and compiled once per vector unit. Everything here is a
// template of that set: each translation unit that includes it gets its own
// copies, so an AVX2 build of a helper can never stand in for the SSE2 one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace falvoret {
namespace bytes {

// One row pass per job; `w` is the row's length in pixels.
struct MaskRowPasses {
    // row[c] = row[c] > 128 ? 255 : 0
    void (*threshold)(uint8_t* row, size_t w);
    // sums[c] = -(number of pixels above 128 among src[c-1], src[c], src[c+1]),
    // ends replicated
    void (*rowSums)(const uint8_t* src, int8_t* sums, size_t w);
    // dst[c] = 255 when a[c] + b[c] + c[c] <= -5 (five or more of nine above
    // 128), else 0
    void (*vote)(const int8_t* a, const int8_t* b, const int8_t* c, uint8_t* dst, size_t w);
};

MaskRowPasses PlainRowPasses() noexcept;
#if defined(__x86_64__) || defined(__i386__)
MaskRowPasses Sse2RowPasses() noexcept;
MaskRowPasses Avx2RowPasses() noexcept;
#endif

// V: Reg, kLanes, Load, Store, Splat, Add, Xor, Greater (signed bytes).
template <class V>
struct MaskRows {
    using Reg = typename V::Reg;

    // -1 where a pixel is above 128, 0 elsewhere: x ^ 0x80 read as a signed
    // byte is x - 128.
    static int8_t Above(uint8_t x) { return x > 128 ? int8_t(-1) : int8_t(0); }
    static Reg Above(Reg x) { return V::Greater(V::Xor(x, V::Splat(-128)), V::Splat(0)); }

    static void Threshold(uint8_t* row, size_t w) {
        size_t c = 0;
        for (; c + V::kLanes <= w; c += V::kLanes) V::Store(row + c, Above(V::Load(row + c)));
        for (; c < w; ++c) row[c] = uint8_t(Above(row[c]));
    }

    static void RowSums(const uint8_t* src, int8_t* sums, size_t w) {
        const auto at = [&](size_t c) {
            return int8_t(Above(src[c == 0 ? 0 : c - 1]) + Above(src[c]) +
                          Above(src[c + 1 < w ? c + 1 : w - 1]));
        };
        sums[0] = at(0);
        // Interior columns read their two neighbours without replication.
        size_t c = 1;
        for (; c + V::kLanes < w; c += V::kLanes) {
            const Reg left = Above(V::Load(src + c - 1));
            const Reg mid = Above(V::Load(src + c));
            const Reg right = Above(V::Load(src + c + 1));
            V::Store(sums + c, V::Add(V::Add(left, mid), right));
        }
        for (; c < w; ++c) sums[c] = at(c);
    }

    static void Vote(const int8_t* a, const int8_t* b, const int8_t* s, uint8_t* dst, size_t w) {
        size_t c = 0;
        const Reg fewerThanFive = V::Splat(-4);
        for (; c + V::kLanes <= w; c += V::kLanes) {
            const Reg sum = V::Add(V::Add(V::Load(a + c), V::Load(b + c)), V::Load(s + c));
            V::Store(dst + c, V::Greater(fewerThanFive, sum));
        }
        for (; c < w; ++c) dst[c] = a[c] + b[c] + s[c] <= -5 ? 255 : 0;
    }

    static MaskRowPasses Passes() { return MaskRowPasses{&Threshold, &RowSums, &Vote}; }
};

}  // namespace bytes
}  // namespace falvoret
