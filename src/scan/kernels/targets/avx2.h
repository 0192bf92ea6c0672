// The AVX2 target's operations for the generic kernels: 256-bit vectors, with
// FMA, BMI1 and POPCNT beside them. Only the unit that defines the AVX2
// kernel set includes this, and only that unit is compiled for them.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/kernels/generic/vectors.h"

namespace rngscan::avx2 {

using Vec = std::uint64_t __attribute__((vector_size(32)));
inline Vec load(const std::uint8_t* p) {
    return load_lanes<Vec>(p);
}
constexpr std::uint64_t VECTOR_BYTES = sizeof(Vec);

// One bits per 64-bit lane: a table lookup on each nibble gives the count of
// every byte (0 to 8), and a sum of absolute differences against zero adds
// each lane's eight bytes.
inline Vec lane_popcounts(Vec lanes) {
    const __m256i v = reinterpret_cast<__m256i>(lanes);
    const __m256i nibble_popcounts =
        _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                         2, 2, 3, 2, 3, 3, 4);
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(v, low_nibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles);
    const __m256i bytes = _mm256_add_epi8(_mm256_shuffle_epi8(nibble_popcounts, low),
                                          _mm256_shuffle_epi8(nibble_popcounts, high));
    return reinterpret_cast<Vec>(_mm256_sad_epu8(bytes, _mm256_setzero_si256()));
}

// The lane moved up by one (v + v), its bit 0 taken from bit 63 of the lane
// of `before`: subtracting the all-ones mask of a negative lane sets it. A
// compare and two adds issue on more ports than two shifts.
inline Vec preceding_bits(Vec v, Vec before) {
    const __m256i carried =
        _mm256_cmpgt_epi64(_mm256_setzero_si256(), reinterpret_cast<__m256i>(before));
    return (v + v) - reinterpret_cast<Vec>(carried);
}

// Carry-save trees of eight vectors: one nibble-table count per eight.
constexpr unsigned BIT_TREE_DEPTH = 3;
constexpr std::uint64_t BIT_BLOCK_ALIGNMENT = 1;

inline std::uint32_t byte_at(std::uint64_t w, unsigned shift) {
    return static_cast<std::uint32_t>(_bextr_u64(w, shift, 8));
}

// Whether all 128 bytes at p repeat the word w.
inline bool block_repeats(const std::uint8_t* p, std::uint64_t w) {
    const auto at = [p](int k) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p) + k);
    };
    const __m256i word = _mm256_set1_epi64x(static_cast<long long>(w));
    const __m256i same01 =
        _mm256_and_si256(_mm256_cmpeq_epi64(at(0), word), _mm256_cmpeq_epi64(at(1), word));
    const __m256i same23 =
        _mm256_and_si256(_mm256_cmpeq_epi64(at(2), word), _mm256_cmpeq_epi64(at(3), word));
    return _mm256_movemask_epi8(_mm256_and_si256(same01, same23)) == -1;
}

// One instruction for the low halves' products; the compiler's own form
// multiplies all 64 bits.
inline Vec low_products(Vec a, Vec b) {
    return reinterpret_cast<Vec>(
        _mm256_mul_epu32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}

// 16-bit lanes multiplied and added in pairs into 32-bit lanes.
inline Vec multiply_add_pairs(Vec a, Vec b) {
    return reinterpret_cast<Vec>(
        _mm256_madd_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}

// One bit per byte below 16 for the 64 bytes at p, byte k at bit k.
inline std::uint64_t low_bytes_of_block(const std::uint8_t* p) {
    const __m256i top = _mm256_set1_epi8(15);
    const auto low = [&](const std::uint8_t* q) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, top), v)));
    };
    return std::uint64_t{low(p)} | std::uint64_t{low(p + 32)} << 32;
}

// The tabled statistics four values a vector.
constexpr int STAT_LANES = 4;
// 64-bit lane compares, one instruction each.
constexpr bool LANE_COMPARES = true;
constexpr bool FUSED_STEP_IS_CHEAP = true;

}  // namespace rngscan::avx2

#include "scan/kernels/generic/vector_serial_step.h"
#include "scan/kernels/targets/avx2_monte_carlo.h"
