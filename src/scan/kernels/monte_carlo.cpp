#include "scan/kernels/monte_carlo.h"

#include <immintrin.h>

#include <cstdint>

namespace rngscan {

namespace {

constexpr std::uint64_t MC_RADIUS_SQUARED = 0xFFFFFE000001;  // (2^24 - 1)^2
static_assert(MC_RADIUS_SQUARED == ((1ULL << 24) - 1) * ((1ULL << 24) - 1));

// One group in integers: 24-bit coordinates, 48-bit squares, the sum below
// 2^49. Serves the group completed from the slots and the few groups after
// the last vector step.
template <typename Byte>
bool point_inside(const Byte* g) {
    const std::uint64_t x = (std::uint64_t{g[0]} << 16) | (std::uint64_t{g[1]} << 8) | g[2];
    const std::uint64_t y = (std::uint64_t{g[3]} << 16) | (std::uint64_t{g[4]} << 8) | g[5];
    return x * x + y * y <= MC_RADIUS_SQUARED;
}

constexpr std::uint64_t STEP_POINTS = 4;
constexpr std::uint64_t STEP_BYTES = STEP_POINTS * MC_GROUP_SIZE;  // 24
constexpr std::uint64_t ROUND_STEPS = 4;
constexpr std::uint64_t ROUND_BYTES = ROUND_STEPS * STEP_BYTES;  // 96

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

std::uint64_t lane_total(__m256i v) {
    const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(pair, 1));
}

// Points wholly inside [data, data + length), from the first byte on; returns
// how many are outside. The first step reads exactly its bytes, which lets the
// wide steps after it reach 4 bytes back; they run while 4 bytes follow them.
// Subtracting a mask adds one per outside lane; a 64-bit lane counts at most
// length / 24 points, so no counter can overflow.
std::uint64_t count_outside(const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t i = 0;
    std::uint64_t outside = 0;
    if (length >= STEP_BYTES) {
        __m256i outside0 = _mm256_sub_epi64(_mm256_setzero_si256(), outside_exact(data));
        __m256i outside1 = _mm256_setzero_si256();
        __m256i outside2 = outside1, outside3 = outside1;
        for (i = STEP_BYTES; length - i >= ROUND_BYTES + WIDE_MARGIN; i += ROUND_BYTES) {
            outside0 = _mm256_sub_epi64(outside0, outside_wide(data + i));
            outside1 = _mm256_sub_epi64(outside1, outside_wide(data + i + STEP_BYTES));
            outside2 = _mm256_sub_epi64(outside2, outside_wide(data + i + 2 * STEP_BYTES));
            outside3 = _mm256_sub_epi64(outside3, outside_wide(data + i + 3 * STEP_BYTES));
        }
        for (; length - i >= STEP_BYTES + WIDE_MARGIN; i += STEP_BYTES) {
            outside0 = _mm256_sub_epi64(outside0, outside_wide(data + i));
        }
        if (length - i >= STEP_BYTES) {
            outside1 = _mm256_sub_epi64(outside1, outside_exact(data + i));
            i += STEP_BYTES;
        }
        outside = lane_total(_mm256_add_epi64(_mm256_add_epi64(outside0, outside1),
                                              _mm256_add_epi64(outside2, outside3)));
    }
    for (; length - i >= MC_GROUP_SIZE; i += MC_GROUP_SIZE) {
        outside += point_inside(data + i) ? 0 : 1;
    }
    return outside;
}

}  // namespace

// Counts the points of the buffer and those inside the circle. A group left
// open by the previous call is completed in the slots first and the bytes of
// an unfinished last group wait there, so the bulk between them is whole
// points read straight from the buffer, four per vector step; the decision
// stays in integers throughout, so every road gives the same answer.
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t i = 0;
    std::int64_t points = 0;
    std::int64_t inside = 0;
    if (acc.mc_fill != 0) {
        const auto need = static_cast<std::uint64_t>(MC_GROUP_SIZE - acc.mc_fill);
        if (length < need) {
            for (; i < length; ++i) {
                acc.mc_group[acc.mc_fill++] = data[i];
            }
            return;
        }
        for (; i < need; ++i) {
            acc.mc_group[acc.mc_fill + i] = data[i];
        }
        points = 1;
        inside = point_inside(acc.mc_group.data()) ? 1 : 0;
        acc.mc_fill = 0;
    }
    const std::uint64_t bulk_points = (length - i) / MC_GROUP_SIZE;
    const std::uint64_t bulk_bytes = bulk_points * MC_GROUP_SIZE;
    const std::uint64_t outside = count_outside(data + i, bulk_bytes);
    points += static_cast<std::int64_t>(bulk_points);
    inside += static_cast<std::int64_t>(bulk_points - outside);
    for (i += bulk_bytes; i < length; ++i) {
        acc.mc_group[acc.mc_fill++] = data[i];
    }
    acc.mc_points += points;
    acc.mc_inside += inside;
}

}  // namespace rngscan
