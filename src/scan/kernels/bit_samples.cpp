#include "scan/kernels/bit_samples.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

namespace rngscan {
namespace {

constexpr std::uint64_t WORD_BYTES = 8;
constexpr std::uint64_t VECTOR_BYTES = 32;
constexpr std::uint64_t UNROLL = 4;
constexpr std::uint64_t ITERATION_BYTES = UNROLL * VECTOR_BYTES;

// The ones and the one-one neighbours of a run of bit samples.
struct BitCounts {
    std::uint64_t ones = 0;
    std::uint64_t pairs = 0;
};

std::uint64_t load_word(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

__m256i load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// One bits per byte, 0 to 8, by a table lookup on each nibble.
__m256i byte_popcounts(__m256i v) {
    const __m256i nibble_popcounts =
        _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3,
                         1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(v, low_nibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles);
    return _mm256_add_epi8(_mm256_shuffle_epi8(nibble_popcounts, low),
                           _mm256_shuffle_epi8(nibble_popcounts, high));
}

// The samples v with each one's predecessor in the same bit position: every
// 64-bit lane moved up by one (v + v), bit 0 taken from bit 63 of the lane
// before it, which is bit 63 of `before` (the 32 bytes starting 8 earlier).
// Subtracting the all-ones mask of a negative `before` lane sets that bit 0.
__m256i predecessors(__m256i v, __m256i before) {
    const __m256i carried = _mm256_cmpgt_epi64(_mm256_setzero_si256(), before);
    return _mm256_sub_epi64(_mm256_add_epi64(v, v), carried);
}

// Bytes `begin` to `end` - 1 (begin >= 8, whole vectors): the ones, and the
// one-one pairs whose later bit lies in the range.
BitCounts count_vectors(const std::uint8_t* data, std::uint64_t begin, std::uint64_t end) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i ones = zero;
    __m256i pairs = zero;
    std::uint64_t at = begin;
    // Per-byte counts of an iteration stay at most 8 * UNROLL before the
    // sums of absolute differences gather them into 64-bit lanes.
    for (; at + ITERATION_BYTES <= end; at += ITERATION_BYTES) {
        __m256i ones_bytes = zero;
        __m256i pairs_bytes = zero;
        for (std::uint64_t k = 0; k < UNROLL; ++k) {
            const std::uint8_t* p = data + at + k * VECTOR_BYTES;
            const __m256i v = load(p);
            const __m256i both = _mm256_and_si256(v, predecessors(v, load(p - WORD_BYTES)));
            ones_bytes = _mm256_add_epi8(ones_bytes, byte_popcounts(v));
            pairs_bytes = _mm256_add_epi8(pairs_bytes, byte_popcounts(both));
        }
        ones = _mm256_add_epi64(ones, _mm256_sad_epu8(ones_bytes, zero));
        pairs = _mm256_add_epi64(pairs, _mm256_sad_epu8(pairs_bytes, zero));
    }
    for (; at + VECTOR_BYTES <= end; at += VECTOR_BYTES) {
        const __m256i v = load(data + at);
        const __m256i both = _mm256_and_si256(v, predecessors(v, load(data + at - WORD_BYTES)));
        ones = _mm256_add_epi64(ones, _mm256_sad_epu8(byte_popcounts(v), zero));
        pairs = _mm256_add_epi64(pairs, _mm256_sad_epu8(byte_popcounts(both), zero));
    }
    const auto lane_sum = [](__m256i lanes) {
        const __m128i half =
            _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
               static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
    };
    return {lane_sum(ones), lane_sum(pairs)};
}

}  // namespace

// Bit mode's counts in one pass: the buffer read as little-endian 64-bit
// words is the bit sequence in order, so the ones are a population count and
// the one-one neighbours are the population count of w & (w << 1), bit 0 of
// each word paired with bit 63 of the word before it. Vectors count bytes by
// nibble table and gather them by sums of absolute differences; each vector
// reads its predecessor bits from the 32 bytes starting 8 earlier, so the
// first word goes before the vectors, on its own with the entering sample,
// and the last bytes that fill no vector go word by word, then byte by byte.
// The counts fit 64 bits: 8 * length is below 2^64 for any buffer that an
// address space can hold.
void scan_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    BitCounts counts;
    std::uint64_t previous = acc.last_sample;
    std::uint64_t at = 0;
    const auto count_word = [&](std::uint64_t w) {
        counts.ones += static_cast<std::uint64_t>(std::popcount(w));
        counts.pairs += static_cast<std::uint64_t>(std::popcount(w & ((w << 1) | previous)));
        previous = w >> 63;
    };
    if (length >= WORD_BYTES + VECTOR_BYTES) {
        count_word(load_word(data));
        const std::uint64_t end = length - (length - WORD_BYTES) % VECTOR_BYTES;
        const BitCounts vectors = count_vectors(data, WORD_BYTES, end);
        counts.ones += vectors.ones;
        counts.pairs += vectors.pairs;
        at = end;
        previous = data[end - 1] >> 7;
    }
    for (; at + WORD_BYTES <= length; at += WORD_BYTES) {
        count_word(load_word(data + at));
    }
    for (; at < length; ++at) {
        const std::uint32_t b = data[at];
        counts.ones += static_cast<std::uint64_t>(std::popcount(b));
        const std::uint32_t chain = (b << 1) | static_cast<std::uint32_t>(previous);
        counts.pairs += static_cast<std::uint64_t>(std::popcount(b & chain));
        previous = b >> 7;
    }
    acc.counts[1] += counts.ones;
    acc.sum += counts.ones;
    acc.sum_squares += counts.ones;
    acc.sum_products += counts.pairs;
    acc.last_sample = static_cast<std::uint32_t>(previous);
}

}  // namespace rngscan
