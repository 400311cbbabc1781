// Which vector registers the byte-mask passes may use where they are
// compiled: SSE2 on every x86 processor (FALVORET_X86), WebAssembly's 128-bit
// SIMD in a module built with it (FALVORET_WASM_SIMD), else none.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define FALVORET_X86 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define FALVORET_WASM_SIMD 1
#endif
