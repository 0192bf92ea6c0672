// The vector step of the Monte Carlo kernel, shared by it and the fused
// byte-mode kernel that runs it beside the histogram.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/accumulators.h"
#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::avx2::mc_step {

constexpr std::uint64_t STEP_POINTS = 4;
constexpr std::uint64_t STEP_BYTES = STEP_POINTS * MC_GROUP_SIZE;  // 24

// All-ones in the 64-bit lane of every point of a step that lies outside. The
// byte shuffles put one coordinate of each of the four points, most
// significant byte first, into the low 32 bits of a 64-bit lane (the half that
// _mm256_mul_epu32 reads), zeros above; a shuffle stays within a 128-bit half,
// so each half holds two whole points. x² + y² < 2^49, so the signed compare
// decides exactly.
inline __m256i outside_lanes(__m256i bytes, __m256i x_bytes, __m256i y_bytes) {
    const __m256i x = _mm256_shuffle_epi8(bytes, x_bytes);
    const __m256i y = _mm256_shuffle_epi8(bytes, y_bytes);
    const __m256i sum = _mm256_add_epi64(_mm256_mul_epu32(x, x), _mm256_mul_epu32(y, y));
    return _mm256_cmpgt_epi64(sum, _mm256_set1_epi64x(static_cast<long long>(MC_RADIUS_SQUARED)));
}

constexpr char Z = -128;  // a shuffle index with the top bit set yields a zero byte

// The step at `p` read as two 16-byte halves, from p (points 0 and 1 in bytes
// 0..11) and from p + 8 (points 2 and 3 in bytes 4..15): exactly its own 24
// bytes, for the first and last step of a buffer.
inline __m256i outside_exact(const std::uint8_t* p) {
    const __m256i x_bytes = _mm256_setr_epi8(2, 1, 0, Z, Z, Z, Z, Z, 8, 7, 6, Z, Z, Z, Z, Z,  //
                                             6, 5, 4, Z, Z, Z, Z, Z, 12, 11, 10, Z, Z, Z, Z, Z);
    const __m256i y_bytes = _mm256_setr_epi8(5, 4, 3, Z, Z, Z, Z, Z, 11, 10, 9, Z, Z, Z, Z, Z,  //
                                             9, 8, 7, Z, Z, Z, Z, Z, 15, 14, 13, Z, Z, Z, Z, Z);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return outside_lanes(_mm256_set_m128i(high, low), x_bytes, y_bytes);
}

// The step at `p` read as one 32-byte load from p - 4, so that points 0 and 1
// end the low half (bytes 4..15) and points 2 and 3 start the high half (bytes
// 0..11): it saves the instruction that joins two halves, at the price of 4
// bytes read on either side, which only steps inside the bulk can afford.
constexpr std::uint64_t WIDE_MARGIN = 4;
inline __m256i outside_wide(const std::uint8_t* p) {
    const __m256i x_bytes = _mm256_setr_epi8(6, 5, 4, Z, Z, Z, Z, Z, 12, 11, 10, Z, Z, Z, Z, Z,  //
                                             2, 1, 0, Z, Z, Z, Z, Z, 8, 7, 6, Z, Z, Z, Z, Z);
    const __m256i y_bytes = _mm256_setr_epi8(9, 8, 7, Z, Z, Z, Z, Z, 15, 14, 13, Z, Z, Z, Z, Z,  //
                                             5, 4, 3, Z, Z, Z, Z, Z, 11, 10, 9, Z, Z, Z, Z, Z);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - WIDE_MARGIN));
    return outside_lanes(bytes, x_bytes, y_bytes);
}

inline std::uint64_t lane_total(__m256i v) {
    const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(pair, 1));
}

}  // namespace rngscan::avx2::mc_step
