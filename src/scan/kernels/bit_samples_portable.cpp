#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "scan/kernels/bit_samples.h"

namespace rngscan::portable {

namespace {

constexpr std::uint64_t WORD_BYTES = 8;
constexpr std::uint64_t VECTOR_ALIGNMENT = 16;

// Words side by side in one pass of the lane loop, which the compiler turns
// into 128-bit operations (more lanes only spill registers).
constexpr std::uint64_t LANES = 2;
constexpr std::uint64_t TREE_WORDS = 32;  // words per lane that one carry-save tree takes
constexpr std::uint64_t BLOCK_BYTES = TREE_WORDS * LANES * WORD_BYTES;  // 512

// The eight bytes at p as a little-endian word. A plain copy on little-endian
// hosts, so that the lane loop can load two words at once.
inline std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int k = 0; k < 8; ++k) {
            swapped = (swapped << 8) | ((w >> (8 * k)) & 0xFF);
        }
        w = swapped;
    }
    return w;
}

// One bits of a word in shifts, masks and adds only: the x86-64 baseline has
// no population count instruction, and these vectorise.
inline std::uint64_t ones_in(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    x += x >> 8;
    x += x >> 16;
    x += x >> 32;
    return x & 0x7F;
}

// Adds a and b to `sum` bit by bit, a full adder in each bit position: the sum
// bits stay in `sum` and the carries are returned.
inline std::uint64_t carry_save(std::uint64_t& sum, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t partial = sum ^ a;
    const std::uint64_t carry = sum ^ ((sum ^ b) & partial);
    sum = partial ^ b;
    return carry;
}

// Bit-sliced counters of weight 1 to 16 per lane, and the lane's count of
// weight-32 carries.
struct CarrySaveCount {
    std::uint64_t weight1[LANES] = {};
    std::uint64_t weight2[LANES] = {};
    std::uint64_t weight4[LANES] = {};
    std::uint64_t weight8[LANES] = {};
    std::uint64_t weight16[LANES] = {};
    std::uint64_t thirty_twos[LANES] = {};

    std::uint64_t total() const {
        std::uint64_t t = 0;
        for (std::uint64_t k = 0; k < LANES; ++k) {
            t += 32 * thirty_twos[k] + 16 * ones_in(weight16[k]) + 8 * ones_in(weight8[k]) +
                 4 * ones_in(weight4[k]) + 2 * ones_in(weight2[k]) + ones_in(weight1[k]);
        }
        return t;
    }
};

// One lane's counters of weight 1 to 16, held in locals while a tree runs.
struct LaneCounters {
    std::uint64_t w1, w2, w4, w8, w16;
};

inline LaneCounters lane_counters(const CarrySaveCount& c, std::uint64_t k) {
    return {c.weight1[k], c.weight2[k], c.weight4[k], c.weight8[k], c.weight16[k]};
}

inline void keep_counters(CarrySaveCount& c, std::uint64_t k, const LaneCounters& t) {
    c.weight1[k] = t.w1;
    c.weight2[k] = t.w2;
    c.weight4[k] = t.w4;
    c.weight8[k] = t.w8;
    c.weight16[k] = t.w16;
}

// Words `first` to `first` + 7 into the counters of weight 1, 2 and 4; returns
// the weight-8 carries. Each `first` is its own function, called once, which
// lets the compiler inline all of them into the lane loop and vectorise it.
template <std::uint64_t first, typename Word>
inline std::uint64_t add_eight(LaneCounters& t, Word word) {
    const std::uint64_t twos_a = carry_save(t.w1, word(first), word(first + 1));
    const std::uint64_t twos_b = carry_save(t.w1, word(first + 2), word(first + 3));
    const std::uint64_t fours_a = carry_save(t.w2, twos_a, twos_b);
    const std::uint64_t twos_c = carry_save(t.w1, word(first + 4), word(first + 5));
    const std::uint64_t twos_d = carry_save(t.w1, word(first + 6), word(first + 7));
    const std::uint64_t fours_b = carry_save(t.w2, twos_c, twos_d);
    return carry_save(t.w4, fours_a, fours_b);
}

// Thirty-two words of each count into lane k with logic operations only
// (Harley-Seal): one population count, of the weight-32 carries, serves them
// all. The two trees take turns eight words at a time; the compiler keeps
// that order, and it gives the processor independent work side by side (12 %
// faster than one tree after the other).
template <typename Samples, typename PairEnds>
inline void add_thirty_two(CarrySaveCount& ones, Samples sample, CarrySaveCount& pairs,
                           PairEnds pair_end, std::uint64_t k) {
    LaneCounters o = lane_counters(ones, k);
    LaneCounters p = lane_counters(pairs, k);
    const std::uint64_t ones_eights_a = add_eight<0>(o, sample);
    const std::uint64_t pairs_eights_a = add_eight<0>(p, pair_end);
    const std::uint64_t ones_eights_b = add_eight<8>(o, sample);
    const std::uint64_t pairs_eights_b = add_eight<8>(p, pair_end);
    const std::uint64_t ones_sixteens_a = carry_save(o.w8, ones_eights_a, ones_eights_b);
    const std::uint64_t pairs_sixteens_a = carry_save(p.w8, pairs_eights_a, pairs_eights_b);
    const std::uint64_t ones_eights_c = add_eight<16>(o, sample);
    const std::uint64_t pairs_eights_c = add_eight<16>(p, pair_end);
    const std::uint64_t ones_eights_d = add_eight<24>(o, sample);
    const std::uint64_t pairs_eights_d = add_eight<24>(p, pair_end);
    const std::uint64_t ones_sixteens_b = carry_save(o.w8, ones_eights_c, ones_eights_d);
    const std::uint64_t pairs_sixteens_b = carry_save(p.w8, pairs_eights_c, pairs_eights_d);
    ones.thirty_twos[k] += ones_in(carry_save(o.w16, ones_sixteens_a, ones_sixteens_b));
    pairs.thirty_twos[k] += ones_in(carry_save(p.w16, pairs_sixteens_a, pairs_sixteens_b));
    keep_counters(ones, k, o);
    keep_counters(pairs, k, p);
}

struct BitCounts {
    std::uint64_t ones = 0;
    std::uint64_t pairs = 0;
};

// Blocks from byte `begin` (at least 8) to `end`, a whole number of blocks:
// their ones, and the one-one pairs whose later bit lies among them. Word j
// of a block goes to lane j % LANES, so that each step of the lane loop reads
// consecutive words.
BitCounts count_blocks(const std::uint8_t* data, std::uint64_t begin, std::uint64_t end) {
    CarrySaveCount ones;
    CarrySaveCount pairs;
    for (std::uint64_t at = begin; at < end; at += BLOCK_BYTES) {
        const std::uint8_t* block = std::assume_aligned<VECTOR_ALIGNMENT>(data + at);
        for (std::uint64_t k = 0; k < LANES; ++k) {
            const auto sample = [&](std::uint64_t i) {
                return load_word(block + (i * LANES + k) * WORD_BYTES);
            };
            const auto pair_end = [&](std::uint64_t i) {
                const std::uint8_t* p = block + (i * LANES + k) * WORD_BYTES;
                const std::uint64_t w = load_word(p);
                return w & ((w << 1) | (load_word(p - WORD_BYTES) >> 63));
            };
            add_thirty_two(ones, sample, pairs, pair_end, k);
        }
    }
    return {ones.total(), pairs.total()};
}

}  // namespace

// The buffer read as little-endian 64-bit words is the bit sequence in order:
// the ones are a population count, and the one-one neighbours that of
// w & (w << 1), bit 0 of each word paired with bit 63 of the word before.
// Both counts go through carry-save trees of 32 words, two words abreast so
// that the compiler makes 128-bit operations of them; what is left is one
// population count (in shifts and masks: the x86-64 baseline has no such
// instruction) per 32 words. Each word of a block reads its predecessor's bit
// 63 from the buffer, so blocks start after the first word, at the first
// 16-byte boundary, the bytes before them go one by one, and those after the
// last block word by word, then byte by byte. The counts fit 64 bits: 8 *
// length is below 2^64 for any buffer an address space can hold.
void scan_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    BitCounts counts;
    std::uint64_t previous = acc.last_sample;
    std::uint64_t at = 0;
    const auto count_word = [&](std::uint64_t w) {
        counts.ones += ones_in(w);
        counts.pairs += ones_in(w & ((w << 1) | previous));
        previous = w >> 63;
    };
    const auto count_bytes = [&](std::uint64_t to) {
        for (; at < to; ++at) {
            const std::uint64_t b = data[at];
            counts.ones += ones_in(b);
            counts.pairs += ones_in(b & ((b << 1) | previous));
            previous = b >> 7;
        }
    };
    // Blocks start at the first aligned byte with a word before it.
    const auto misalignment =
        (reinterpret_cast<std::uintptr_t>(data) + WORD_BYTES) % VECTOR_ALIGNMENT;
    const std::uint64_t begin = WORD_BYTES + (VECTOR_ALIGNMENT - misalignment) % VECTOR_ALIGNMENT;
    if (length >= begin + BLOCK_BYTES) {
        count_bytes(begin);
        const std::uint64_t end = length - (length - begin) % BLOCK_BYTES;
        const BitCounts blocks = count_blocks(data, begin, end);
        counts.ones += blocks.ones;
        counts.pairs += blocks.pairs;
        at = end;
        previous = data[end - 1] >> 7;
    }
    for (; length - at >= WORD_BYTES; at += WORD_BYTES) {
        count_word(load_word(data + at));
    }
    count_bytes(length);
    acc.counts[1] += counts.ones;
    acc.sum += counts.ones;
    acc.sum_squares += counts.ones;
    acc.sum_products += counts.pairs;
    acc.last_sample = static_cast<std::uint32_t>(previous);
}

}  // namespace rngscan::portable
