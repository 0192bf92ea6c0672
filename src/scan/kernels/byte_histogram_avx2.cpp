#include "scan/kernels/byte_histogram.h"

#include <immintrin.h>

#include "core/accumulators.h"
#include "scan/kernels/byte_histogram_avx2_sections.h"

namespace rngscan::avx2 {

namespace histogram_detail {

// A section's counts total at most SECTION_BYTES, so v * count
// fits 32-bit lanes and v * v * count 64-bit ones; both reach the 128-bit
// totals once per section.
static_assert(SECTION_BYTES * (VALUES - 1) <= 0xFFFFFFFF);
void merge_section(Accumulators& acc, const SubCounterBank& bank) {
    const __m256i low_half = _mm256_set1_epi32(0xFFFF);
    const __m256i eight = _mm256_set1_epi32(8);
    __m256i value = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i sum = _mm256_setzero_si256();
    __m256i sum_squares = _mm256_setzero_si256();
    for (unsigned v = 0; v < VALUES; v += 8) {
        __m256i count = _mm256_setzero_si256();
        for (unsigned t = 0; t < SLOT_TABLES; ++t) {
            const __m256i low =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(&bank.slots[t][v]));
            const __m256i high = _mm256_load_si256(
                reinterpret_cast<const __m256i*>(&bank.slots[t][v ^ HIGH_INDEX_FLIP]));
            count = _mm256_add_epi32(count, _mm256_and_si256(low, low_half));
            count = _mm256_add_epi32(count, _mm256_srli_epi32(high, HIGH_SHIFT));
        }
        auto* out = reinterpret_cast<__m256i*>(acc.counts.data() + v);
        const __m256i count_low = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(count));
        const __m256i count_high = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(count, 1));
        _mm256_storeu_si256(out, _mm256_add_epi64(_mm256_loadu_si256(out), count_low));
        _mm256_storeu_si256(out + 1, _mm256_add_epi64(_mm256_loadu_si256(out + 1), count_high));
        // Even and odd lanes of v * count, each times v, in 64-bit lanes.
        const __m256i weighted = _mm256_mullo_epi32(count, value);
        sum = _mm256_add_epi32(sum, weighted);
        sum_squares = _mm256_add_epi64(sum_squares, _mm256_mul_epu32(weighted, value));
        sum_squares = _mm256_add_epi64(
            sum_squares,
            _mm256_mul_epu32(_mm256_srli_epi64(weighted, 32), _mm256_srli_epi64(value, 32)));
        value = _mm256_add_epi32(value, eight);
    }
    alignas(32) std::uint32_t sum_lanes[8];
    alignas(32) std::uint64_t square_lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sum_lanes), sum);
    _mm256_store_si256(reinterpret_cast<__m256i*>(square_lanes), sum_squares);
    std::uint64_t section_sum = 0;
    for (const std::uint32_t lane : sum_lanes) {
        section_sum += lane;
    }
    std::uint64_t section_squares = 0;
    for (const std::uint64_t lane : square_lanes) {
        section_squares += lane;
    }
    acc.sum += section_sum;
    acc.sum_squares += section_squares;
}

}  // namespace histogram_detail

namespace {

struct NoCompanion {
    void block(const std::uint8_t*) {}
    void end_section() {}
};

}  // namespace

// Counts the buffer into the packed 16-bit sub-counters section by section,
// merging each section into the 64-bit counts (and the sums) before any
// sub-counter could wrap. The bank lives on the stack: nothing outlives a
// call. Random bytes cost one add to memory each, and this machine retires
// about one store to a fresh 32-byte chunk per cycle: that, not the
// arithmetic, sets the speed on random data.
void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    NoCompanion none;
    histogram_detail::count_sections(acc, data, length, none);
}

}  // namespace rngscan::avx2
