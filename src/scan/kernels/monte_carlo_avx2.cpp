#include "scan/kernels/monte_carlo.h"

#include <immintrin.h>

#include <cstdint>

#include "scan/kernels/monte_carlo_avx2_step.h"
#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::avx2 {

namespace {

using mc_step::lane_total;
using mc_step::outside_exact;
using mc_step::outside_wide;
using mc_step::STEP_BYTES;
using mc_step::WIDE_MARGIN;

constexpr std::uint64_t ROUND_STEPS = 4;
constexpr std::uint64_t ROUND_BYTES = ROUND_STEPS * STEP_BYTES;  // 96

}  // namespace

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

// Counts the points of the buffer and those inside the circle. A group left
// open by the previous call is completed in the slots first and the bytes of
// an unfinished last group wait there, so the bulk between them is whole
// points read straight from the buffer, four per vector step; the decision
// stays in integers throughout, so every road gives the same answer.
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    const std::uint64_t begin = monte_carlo_enter(acc, data, length);
    const std::uint64_t end = monte_carlo_bulk_end(length, begin);
    monte_carlo_leave(acc, data, length, begin, end, count_outside(data + begin, end - begin));
}

}  // namespace rngscan::avx2
