#include "raster/bytes/vote.hpp"

#include <memory>
#include <stdexcept>

#include "raster/bytes/vector_isa.hpp"
#include "raster/bytes/vote_rows.hpp"

namespace falvoret {
namespace bytes {
namespace {

// One pixel a register: the same passes on any processor.
struct Plain {
    using Reg = int8_t;
    static constexpr size_t kLanes = 1;
    static Reg Load(const void* p) { return *static_cast<const int8_t*>(p); }
    static void Store(void* p, Reg v) { *static_cast<int8_t*>(p) = v; }
    static Reg Splat(int8_t v) { return v; }
    static Reg Add(Reg a, Reg b) { return int8_t(uint8_t(a) + uint8_t(b)); }
    static Reg Xor(Reg a, Reg b) { return int8_t(a ^ b); }
    static Reg Greater(Reg a, Reg b) { return a > b ? int8_t(-1) : int8_t(0); }
};

#if FALVORET_X86
struct Sse2 {
    using Reg = __m128i;
    static constexpr size_t kLanes = 16;
    static Reg Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, Reg v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static Reg Splat(int8_t v) { return _mm_set1_epi8(v); }
    static Reg Add(Reg a, Reg b) { return _mm_add_epi8(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg Greater(Reg a, Reg b) { return _mm_cmpgt_epi8(a, b); }
};
#endif

#if FALVORET_WASM_SIMD
// WebAssembly's 128-bit registers, where the module is built with them.
struct Wasm128 {
    using Reg = v128_t;
    static constexpr size_t kLanes = 16;
    static Reg Load(const void* p) { return wasm_v128_load(p); }
    static void Store(void* p, Reg v) { wasm_v128_store(p, v); }
    static Reg Splat(int8_t v) { return wasm_i8x16_splat(v); }
    static Reg Add(Reg a, Reg b) { return wasm_i8x16_add(a, b); }
    static Reg Xor(Reg a, Reg b) { return wasm_v128_xor(a, b); }
    static Reg Greater(Reg a, Reg b) { return wasm_i8x16_gt(a, b); }
};
#endif

MaskRowPasses PassesFor(VectorUnit unit) {
    if (!VectorUnitAvailable(unit)) throw std::invalid_argument("vector unit not available");
#if FALVORET_X86
    if (unit == VectorUnit::Avx2) return Avx2RowPasses();
    if (unit == VectorUnit::Sse2) return Sse2RowPasses();
#endif
#if FALVORET_WASM_SIMD
    if (unit == VectorUnit::Wasm128) return MaskRows<Wasm128>::Passes();
#endif
    return PlainRowPasses();
}

}  // namespace

MaskRowPasses PlainRowPasses() noexcept { return MaskRows<Plain>::Passes(); }
#if FALVORET_X86
MaskRowPasses Sse2RowPasses() noexcept { return MaskRows<Sse2>::Passes(); }
#endif

bool VectorUnitAvailable(VectorUnit unit) noexcept {
    switch (unit) {
        case VectorUnit::Plain:
            return true;
#if FALVORET_X86
        case VectorUnit::Sse2:
            return true;
        case VectorUnit::Avx2:
            // libgcc fills in the processor's features before any export can run.
            return __builtin_cpu_supports("avx2");
#endif
#if FALVORET_WASM_SIMD
        case VectorUnit::Wasm128:
            return true;
#endif
        default:
            return false;
    }
}

VectorUnit BestVectorUnit() noexcept {
    if (VectorUnitAvailable(VectorUnit::Avx2)) return VectorUnit::Avx2;
    if (VectorUnitAvailable(VectorUnit::Wasm128)) return VectorUnit::Wasm128;
    return VectorUnitAvailable(VectorUnit::Sse2) ? VectorUnit::Sse2 : VectorUnit::Plain;
}

void Threshold(const ByteMask& mask, VectorUnit unit) {
    const MaskRowPasses passes = PassesFor(unit);
    const size_t w = size_t(mask.width);
    for (int32_t r = 0; r < mask.height; ++r) passes.threshold(mask.Row(r), w);
}

void VoteFiveOfNine(const ByteMask& mask, VectorUnit unit) {
    const MaskRowPasses passes = PassesFor(unit);
    const int32_t h = mask.height;
    const size_t w = size_t(mask.width);
    if (h == 0 || w == 0) return;
    // Row sums of three consecutive source rows, kept aside: row r is
    // overwritten once the sums of rows r - 1 to r + 1 are known, and its
    // own sums are still needed by row r + 1.
    const std::unique_ptr<int8_t[]> scratch(new int8_t[3 * w]);
    const auto sums = [&](int r) { return scratch.get() + size_t(r % 3) * w; };
    passes.rowSums(mask.Row(0), sums(0), w);
    if (h > 1) passes.rowSums(mask.Row(1), sums(1), w);
    for (int32_t r = 0; r < h; ++r) {
        // Rows above the first and below the last replicate them.
        const int32_t above = r > 0 ? r - 1 : 0, below = r + 1 < h ? r + 1 : r;
        passes.vote(sums(above), sums(r), sums(below), mask.Row(r), w);
        // Row r - 1's sums are done with; row r + 2 is still untouched.
        if (r + 2 < h) passes.rowSums(mask.Row(r + 2), sums(r + 2), w);
    }
}

}  // namespace bytes
}  // namespace falvoret
