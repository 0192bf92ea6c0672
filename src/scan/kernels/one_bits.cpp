#include "scan/kernels/one_bits.h"

#include <immintrin.h>

#include <cstring>

#include "scan/accumulators.h"

namespace rngscan {

namespace {

constexpr std::uint64_t BLOCK_BYTES = 128;
constexpr std::uint64_t WORD_BYTES = 8;

// One bits of each 4-bit value, twice over: the byte shuffle looks up within
// each 128-bit half, so both halves need the whole table.
alignas(32) constexpr std::uint8_t NIBBLE_POPCOUNT_TABLE[32] = {
    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
};

// Four 64-bit partial counts of one 32-byte vector: per-byte counts from two
// nibble lookups (at most 8 per byte, so the byte add cannot overflow), then
// each run of eight bytes summed into its 64-bit lane.
inline __m256i vector_counts(__m256i bytes, __m256i table, __m256i low_nibble_mask) {
    const __m256i lo = _mm256_and_si256(bytes, low_nibble_mask);
    // The shift runs on 16-bit lanes; the mask drops what crossed in from the
    // neighbouring byte.
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_nibble_mask);
    const __m256i per_byte =
        _mm256_add_epi8(_mm256_shuffle_epi8(table, lo), _mm256_shuffle_epi8(table, hi));
    return _mm256_sad_epu8(per_byte, _mm256_setzero_si256());
}

}  // namespace

// Counts one bits 128 bytes at a time with nibble-table lookups, one
// accumulator per 32-byte position so the four additions of a block are
// independent; the words and bytes the blocks leave go through popcnt.
void count_one_bits(const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t ones = accumulators.counts[1];
    const std::uint64_t blocks = length / BLOCK_BYTES;
    if (blocks > 0) {
        const __m256i table =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(NIBBLE_POPCOUNT_TABLE));
        const __m256i low_nibble_mask = _mm256_set1_epi8(0x0F);
        __m256i acc0 = _mm256_set_epi64x(0, 0, 0, static_cast<long long>(ones));
        __m256i acc1 = _mm256_setzero_si256();
        __m256i acc2 = _mm256_setzero_si256();
        __m256i acc3 = _mm256_setzero_si256();
        const __m256i* block = reinterpret_cast<const __m256i*>(data);
        for (std::uint64_t b = 0; b < blocks; ++b, block += 4) {
            // Unaligned loads for every caller: mapped buffers start one byte
            // past an aligned address, where an aligned load would fault, and on
            // aligned stream blocks the unaligned form costs the same.
            acc0 = _mm256_add_epi64(
                acc0, vector_counts(_mm256_loadu_si256(block + 0), table, low_nibble_mask));
            acc1 = _mm256_add_epi64(
                acc1, vector_counts(_mm256_loadu_si256(block + 1), table, low_nibble_mask));
            acc2 = _mm256_add_epi64(
                acc2, vector_counts(_mm256_loadu_si256(block + 2), table, low_nibble_mask));
            acc3 = _mm256_add_epi64(
                acc3, vector_counts(_mm256_loadu_si256(block + 3), table, low_nibble_mask));
        }
        const __m256i total =
            _mm256_add_epi64(_mm256_add_epi64(acc0, acc1), _mm256_add_epi64(acc2, acc3));
        ones = static_cast<std::uint64_t>(_mm256_extract_epi64(total, 0)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(total, 1)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(total, 2)) +
               static_cast<std::uint64_t>(_mm256_extract_epi64(total, 3));
    }
    const std::uint64_t words_end = length / WORD_BYTES;
    for (std::uint64_t w = blocks * (BLOCK_BYTES / WORD_BYTES); w < words_end; ++w) {
        std::uint64_t word;
        std::memcpy(&word, data + w * WORD_BYTES, sizeof word);
        ones += static_cast<std::uint64_t>(_mm_popcnt_u64(word));
    }
    for (std::uint64_t i = words_end * WORD_BYTES; i < length; ++i) {
        ones += static_cast<std::uint64_t>(_mm_popcnt_u32(data[i]));
    }
    accumulators.counts[1] = ones;
}

}  // namespace rngscan
