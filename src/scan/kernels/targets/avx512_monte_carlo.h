// The AVX-512 target's Monte Carlo step: eight points a vector, decided in
// integers, as the one-point test decides them.
#pragma once

#include <cstdint>

#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::RNGSCAN_TARGET {

namespace mc_lanes {

constexpr char Z = -128;  // a shuffle index with the top bit set yields a zero byte

// The outside points of the eight in the first 48 of `bytes`, as a mask of
// 64-bit lanes. The points are spread over the four 128-bit lanes first
// (lane j takes 32-bit words 3j to 3j + 2, its two points), so that the byte
// shuffles, which stay within a lane, reach them; those put one coordinate of
// each point, most significant byte first, in the low 32 bits of a 64-bit
// lane (the half that _mm512_mul_epu32 reads), zeros above. x² + y² < 2^49,
// so the signed compare decides exactly.
inline __mmask8 outside_mask(__m512i bytes) {
    const __m512i words = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
    const __m512i spread = _mm512_permutexvar_epi32(words, bytes);
    const __m128i x_lane = _mm_setr_epi8(2, 1, 0, Z, Z, Z, Z, Z, 8, 7, 6, Z, Z, Z, Z, Z);
    const __m128i y_lane = _mm_setr_epi8(5, 4, 3, Z, Z, Z, Z, Z, 11, 10, 9, Z, Z, Z, Z, Z);
    const __m512i x = _mm512_shuffle_epi8(spread, _mm512_broadcast_i32x4(x_lane));
    const __m512i y = _mm512_shuffle_epi8(spread, _mm512_broadcast_i32x4(y_lane));
    const __m512i sum = _mm512_add_epi64(_mm512_mul_epu32(x, x), _mm512_mul_epu32(y, y));
    return _mm512_cmpgt_epi64_mask(sum,
                                   _mm512_set1_epi64(static_cast<long long>(MC_RADIUS_SQUARED)));
}

inline Vec count_outside_lanes(Vec count, __mmask8 outside) {
    return reinterpret_cast<Vec>(
        _mm512_mask_add_epi64(as_m512(count), outside, as_m512(count), _mm512_set1_epi64(1)));
}

}  // namespace mc_lanes

// Eight points a step, four steps a round, each into a part of its own: per
// 64-bit lane, the outside points counted in it. A wide step is one 64-byte
// load from its start, 16 bytes past its end.
using McPart = Vec;
constexpr McStepShape MC_SHAPE{8 * MC_GROUP_SIZE, 4, 4, 0, 16, false};

template <unsigned K>
inline void mc_step(McPart& part, const std::uint8_t* p) {
    part = mc_lanes::count_outside_lanes(part, mc_lanes::outside_mask(as_m512(load(p))));
}

// Exactly the step's own 48 bytes, for the last step of a buffer: 32 and 16
// bytes joined.
inline void mc_exact(McPart& part, const std::uint8_t* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m512i bytes =
        _mm512_inserti64x4(_mm512_castsi256_si512(low), _mm256_castsi128_si256(high), 1);
    part = mc_lanes::count_outside_lanes(part, mc_lanes::outside_mask(bytes));
}

inline std::uint64_t mc_counted(const McPart& part) {
    return lane_sum(part);
}

}  // namespace rngscan::RNGSCAN_TARGET
