#include "scan/kernels/bit_samples.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

namespace rngscan::avx2 {
namespace {

constexpr std::uint64_t WORD_BYTES = 8;
constexpr std::uint64_t VECTOR_BYTES = 32;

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

// One bits per 64-bit lane: a table lookup on each nibble gives the count of
// every byte (0 to 8), and a sum of absolute differences against zero adds
// each lane's eight bytes.
inline __m256i lane_popcounts(__m256i v) {
    const __m256i nibble_popcounts =
        _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                         2, 2, 3, 2, 3, 3, 4);
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(v, low_nibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles);
    const __m256i bytes = _mm256_add_epi8(_mm256_shuffle_epi8(nibble_popcounts, low),
                                          _mm256_shuffle_epi8(nibble_popcounts, high));
    return _mm256_sad_epu8(bytes, _mm256_setzero_si256());
}

std::uint64_t lane_sum(__m256i lanes) {
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
}

// The 32 bytes at p with each bit replaced by the sample before it: every
// 64-bit lane moved up by one (v + v), its bit 0 taken from bit 63 of the
// lane before, which is bit 63 of the lane of `before` (the 32 bytes at
// p - 8). Subtracting the all-ones mask of a negative `before` lane sets it.
__m256i predecessors(__m256i v, __m256i before) {
    const __m256i carried = _mm256_cmpgt_epi64(_mm256_setzero_si256(), before);
    return _mm256_sub_epi64(_mm256_add_epi64(v, v), carried);
}

// A count kept in carry-save form: bit-sliced counters of weight 1, 2 and 4,
// and the lanes of counted weight-8 carries.
struct CarrySaveCount {
    __m256i weight1 = _mm256_setzero_si256();
    __m256i weight2 = _mm256_setzero_si256();
    __m256i weight4 = _mm256_setzero_si256();
    __m256i eights = _mm256_setzero_si256();

    std::uint64_t total() const {
        const __m256i low = _mm256_add_epi64(_mm256_slli_epi64(lane_popcounts(weight2), 1),
                                             lane_popcounts(weight1));
        const __m256i high = _mm256_add_epi64(_mm256_slli_epi64(eights, 3),
                                              _mm256_slli_epi64(lane_popcounts(weight4), 2));
        return lane_sum(_mm256_add_epi64(low, high));
    }
};

// Adds `sum`, a and b bit by bit: the sum bits stay in `sum`, the carries are
// returned.
inline __m256i carry_save(__m256i& sum, __m256i a, __m256i b) {
    const __m256i partial = _mm256_xor_si256(sum, a);
    const __m256i carry = _mm256_or_si256(_mm256_and_si256(sum, a), _mm256_and_si256(partial, b));
    sum = _mm256_xor_si256(partial, b);
    return carry;
}

// Eight vectors into the count with logic operations only (Harley-Seal): one
// population count, of the weight-8 carries, serves all eight.
inline void add_eight(CarrySaveCount& c, __m256i d0, __m256i d1, __m256i d2, __m256i d3, __m256i d4,
                      __m256i d5, __m256i d6, __m256i d7) {
    const __m256i twos_a = carry_save(c.weight1, d0, d1);
    const __m256i twos_b = carry_save(c.weight1, d2, d3);
    const __m256i fours_a = carry_save(c.weight2, twos_a, twos_b);
    const __m256i twos_c = carry_save(c.weight1, d4, d5);
    const __m256i twos_d = carry_save(c.weight1, d6, d7);
    const __m256i fours_b = carry_save(c.weight2, twos_c, twos_d);
    const __m256i eights = carry_save(c.weight4, fours_a, fours_b);
    c.eights = _mm256_add_epi64(c.eights, lane_popcounts(eights));
}

// Bytes `begin` to `end` - 1 (begin >= 8, a whole number of vectors): their
// ones, and the one-one pairs whose later bit lies among them.
BitCounts count_vectors(const std::uint8_t* data, std::uint64_t begin, std::uint64_t end) {
    constexpr std::uint64_t BLOCK_BYTES = 8 * VECTOR_BYTES;
    CarrySaveCount ones;
    CarrySaveCount pairs;
    std::uint64_t at = begin;
    const auto samples = [&](std::uint64_t k) { return load(data + at + k * VECTOR_BYTES); };
    const auto pair_ends = [&](std::uint64_t k) {
        const std::uint8_t* p = data + at + k * VECTOR_BYTES;
        const __m256i v = load(p);
        return _mm256_and_si256(v, predecessors(v, load(p - WORD_BYTES)));
    };
    for (; at + BLOCK_BYTES <= end; at += BLOCK_BYTES) {
        add_eight(ones, samples(0), samples(1), samples(2), samples(3), samples(4), samples(5),
                  samples(6), samples(7));
        add_eight(pairs, pair_ends(0), pair_ends(1), pair_ends(2), pair_ends(3), pair_ends(4),
                  pair_ends(5), pair_ends(6), pair_ends(7));
    }
    __m256i ones_left = _mm256_setzero_si256();
    __m256i pairs_left = _mm256_setzero_si256();
    for (; at < end; at += VECTOR_BYTES) {
        ones_left = _mm256_add_epi64(ones_left, lane_popcounts(samples(0)));
        pairs_left = _mm256_add_epi64(pairs_left, lane_popcounts(pair_ends(0)));
    }
    return {ones.total() + lane_sum(ones_left), pairs.total() + lane_sum(pairs_left)};
}

}  // namespace

// Bit mode's counts in one pass: the buffer read as little-endian 64-bit
// words is the bit sequence in order, so the ones are a population count, and
// the one-one neighbours are the population count of w & (w << 1) with bit 0
// of each word paired with bit 63 of the word before. Vectors take whole
// blocks of eight through carry-save adders, which leaves one nibble-table
// count per eight vectors for each of the two counts; each vector reads its
// predecessor bits from the 32 bytes starting 8 earlier, so the first word
// goes on its own, after the entering sample, and the bytes that fill no
// vector go word by word, then byte by byte. The counts fit 64 bits: 8 *
// length is below 2^64 for any buffer an address space can hold.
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

}  // namespace rngscan::avx2
