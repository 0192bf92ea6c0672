// The AVX-512 target's operations for the generic kernels: 512-bit vectors
// with AVX-512F, BW and VL, a population count per 64-bit lane in one
// instruction (VPOPCNTDQ), and three-input logic, beside everything the AVX2
// target has. Only the unit that defines the AVX-512 kernel set includes
// this, and only that unit is compiled for them. A test build can compile the
// same unit over SIMDe's emulation of these instructions, to run it on a
// processor without them.
#pragma once

#if RNGSCAN_EMULATED_AVX512
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
// SIMDe 0.7 names the masked form's arguments in this alias.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(a, b) simde_mm512_madd_epi16(a, b)
#else
// GCC 12's AVX-512 header builds its "undefined" vectors from themselves
// (__m512i __Y = __Y), which its own warnings then report at every shift and
// broadcast; the warnings are placed in the header, so they are off for it
// alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/kernels/generic/vectors.h"

namespace rngscan::RNGSCAN_TARGET {

using Vec = std::uint64_t __attribute__((vector_size(64)));
constexpr std::uint64_t VECTOR_BYTES = sizeof(Vec);
inline __m512i as_m512(Vec v) {
    return reinterpret_cast<__m512i>(v);
}
inline Vec load(const std::uint8_t* p) {
    return load_lanes<Vec>(p);
}

inline Vec lane_popcounts(Vec v) {
    return reinterpret_cast<Vec>(_mm512_popcnt_epi64(as_m512(v)));
}

// A full adder in two three-input logic instructions: the odd parity of the
// three is the sum bit, their majority the carry.
constexpr int XOR3 = 0x96;
constexpr int MAJORITY3 = 0xE8;
inline Vec carry_save(Vec& sum, Vec a, Vec b) {
    const __m512i carry =
        _mm512_ternarylogic_epi64(as_m512(sum), as_m512(a), as_m512(b), MAJORITY3);
    sum = reinterpret_cast<Vec>(
        _mm512_ternarylogic_epi64(as_m512(sum), as_m512(a), as_m512(b), XOR3));
    return reinterpret_cast<Vec>(carry);
}

// The population count is one instruction, so a short tree suffices: it only
// spares the counts of the pairs' vectors. Loads on 64-byte boundaries never
// split a cache line.
constexpr unsigned BIT_TREE_DEPTH = 2;
constexpr std::uint64_t BIT_BLOCK_ALIGNMENT = 64;

inline std::uint32_t byte_at(std::uint64_t w, unsigned shift) {
    return static_cast<std::uint32_t>(_bextr_u64(w, shift, 8));
}

// Whether all 128 bytes at p repeat the word w: two compares into masks.
inline bool block_repeats(const std::uint8_t* p, std::uint64_t w) {
    const __m512i word = _mm512_set1_epi64(static_cast<long long>(w));
    const __mmask8 same = _mm512_cmpeq_epi64_mask(as_m512(load(p)), word) &
                          _mm512_cmpeq_epi64_mask(as_m512(load(p + 64)), word);
    return same == 0xFF;
}

// One instruction for the low halves' products; the compiler's own form
// multiplies all 64 bits.
inline Vec low_products(Vec a, Vec b) {
    return reinterpret_cast<Vec>(_mm512_mul_epu32(as_m512(a), as_m512(b)));
}

// 16-bit lanes multiplied and added in pairs into 32-bit lanes.
inline Vec multiply_add_pairs(Vec a, Vec b) {
    return reinterpret_cast<Vec>(_mm512_madd_epi16(as_m512(a), as_m512(b)));
}

// One bit per byte below 16 for the 64 bytes at p, byte k at bit k: the
// compare gives the mask itself.
inline std::uint64_t low_bytes_of_block(const std::uint8_t* p) {
    return _mm512_cmple_epu8_mask(as_m512(load(p)), _mm512_set1_epi8(15));
}

// The tabled statistics eight values a vector: one vector holds all eight
// partial sums.
constexpr int STAT_LANES = 8;
// 64-bit lane compares, one instruction each.
constexpr bool LANE_COMPARES = true;
constexpr bool FUSED_STEP_IS_CHEAP = true;

}  // namespace rngscan::RNGSCAN_TARGET

#include "scan/kernels/generic/vector_serial_step.h"
#include "scan/kernels/targets/avx512_monte_carlo.h"
