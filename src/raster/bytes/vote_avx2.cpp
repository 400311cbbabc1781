// The mask vote's row passes on 256-bit registers. This file alone is built
// with -mavx2 and includes nothing but the intrinsics and the passes'
// templates, so no AVX2 code can end up where the processor lacks it: it
// runs only when the processor reports AVX2.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "raster/bytes/vote_rows.hpp"

namespace falvoret {
namespace bytes {
namespace {

struct Avx2 {
    using Reg = __m256i;
    static constexpr size_t kLanes = 32;
    static Reg Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, Reg v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static Reg Splat(int8_t v) { return _mm256_set1_epi8(v); }
    static Reg Add(Reg a, Reg b) { return _mm256_add_epi8(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg Greater(Reg a, Reg b) { return _mm256_cmpgt_epi8(a, b); }
};

}  // namespace

MaskRowPasses Avx2RowPasses() noexcept { return MaskRows<Avx2>::Passes(); }

}  // namespace bytes
}  // namespace falvoret

#endif  // x86
