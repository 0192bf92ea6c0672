// The AVX2 target's Monte Carlo step: four points a vector, decided in
// integers, as the one-point test decides them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::avx2 {

namespace mc_lanes {

constexpr char Z = -128;  // a shuffle index with the top bit set yields a zero byte

// Where the bytes of x and of y of each point are, most significant first, in
// a step read exactly (points 0 and 1 at bytes 0..11 of the low half, 2 and
// 3 at bytes 4..15 of the high half) and read wide (0 and 1 at bytes 4..15,
// 2 and 3 at bytes 0..11).
struct Coordinates {
    char x[32];
    char y[32];
};
constexpr Coordinates EXACT_COORDINATES{{2, 1, 0, Z, Z, Z, Z, Z, 8,  7,  6,  Z, Z, Z, Z, Z,
                                         6, 5, 4, Z, Z, Z, Z, Z, 12, 11, 10, Z, Z, Z, Z, Z},
                                        {5, 4, 3, Z, Z, Z, Z, Z, 11, 10, 9,  Z, Z, Z, Z, Z,
                                         9, 8, 7, Z, Z, Z, Z, Z, 15, 14, 13, Z, Z, Z, Z, Z}};
constexpr Coordinates WIDE_COORDINATES{{6, 5, 4, Z, Z, Z, Z, Z, 12, 11, 10, Z, Z, Z, Z, Z,
                                        2, 1, 0, Z, Z, Z, Z, Z, 8,  7,  6,  Z, Z, Z, Z, Z},
                                       {9, 8, 7, Z, Z, Z, Z, Z, 15, 14, 13, Z, Z, Z, Z, Z,
                                        5, 4, 3, Z, Z, Z, Z, Z, 11, 10, 9,  Z, Z, Z, Z, Z}};

// All-ones in the 64-bit lane of every point of a step that lies outside. The
// byte shuffles put one coordinate of each of the four points, most
// significant byte first, into the low 32 bits of a 64-bit lane (the half that
// _mm256_mul_epu32 reads), zeros above; a shuffle stays within a 128-bit half,
// so each half holds two whole points. x² + y² < 2^49, so the signed compare
// decides exactly.
inline Vec outside_lanes(__m256i bytes, const Coordinates& at) {
    const __m256i x =
        _mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.x)));
    const __m256i y =
        _mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.y)));
    const __m256i sum = _mm256_add_epi64(_mm256_mul_epu32(x, x), _mm256_mul_epu32(y, y));
    return reinterpret_cast<Vec>(
        _mm256_cmpgt_epi64(sum, _mm256_set1_epi64x(static_cast<long long>(MC_RADIUS_SQUARED))));
}

}  // namespace mc_lanes

// Four points a step, four steps a round, each into a part of its own: per
// 64-bit lane, the outside points counted in it (subtracting an all-ones mask
// adds one); a lane counts at most length / 24 points, so none can overflow.
// A wide step reads 4 bytes on either side of its own.
using McPart = Vec;
constexpr McStepShape MC_SHAPE{4 * MC_GROUP_SIZE, 4, 4, 4, 4, false};

// The step at `p` read as two 16-byte halves, from p (points 0 and 1 in bytes
// 0..11) and from p + 8 (points 2 and 3 in bytes 4..15): exactly its own 24
// bytes, for the first and last step of a buffer.
inline void mc_exact(McPart& part, const std::uint8_t* p) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    part -= mc_lanes::outside_lanes(_mm256_set_m128i(high, low), mc_lanes::EXACT_COORDINATES);
}

// The step at `p` read as one 32-byte load from p - 4, so that points 0 and 1
// end the low half (bytes 4..15) and points 2 and 3 start the high half (bytes
// 0..11): it saves the instruction that joins two halves, at the price of 4
// bytes read on either side, which only steps inside the bulk can afford.
template <unsigned K>
inline void mc_step(McPart& part, const std::uint8_t* p) {
    const auto* from = reinterpret_cast<const __m256i*>(p - MC_SHAPE.wide_before);
    part -= mc_lanes::outside_lanes(_mm256_loadu_si256(from), mc_lanes::WIDE_COORDINATES);
}

inline std::uint64_t mc_counted(const McPart& part) {
    return lane_sum(part);
}

}  // namespace rngscan::avx2
