#include "scan/kernels/byte_histogram.h"

#include <immintrin.h>

#include <cstring>

#include "scan/accumulators.h"

namespace rngscan {

namespace {

// Each byte value has eight 16-bit sub-counters, one per byte position k of a
// 64-bit word, so equal neighbouring bytes update different counters instead
// of waiting on one. They are packed two to a 32-bit slot, because 32-bit adds
// to memory run at full rate here and 8- or 16-bit ones do not, and the bank
// is then only 4 KiB to clear and merge. Position k < 4 is the low half of
// table k at index v; position k + 4 is the high half of the same table at
// index v ^ HIGH_INDEX_FLIP, so equal bytes four places apart (zeros, say)
// still land in different slots.
constexpr unsigned SLOT_TABLES = 4;
constexpr unsigned POSITIONS = 2 * SLOT_TABLES;
constexpr unsigned VALUES = 256;
constexpr unsigned HIGH_SHIFT = 16;
// A multiple of 8, so the merge finds eight consecutive values in order.
constexpr std::uint32_t HIGH_INDEX_FLIP = 0xA8;
constexpr std::uint64_t WORD_FLIP = 0xA8A8A8A8A8A8A8A8;

constexpr std::uint64_t WORD_BYTES = 8;
constexpr std::uint64_t PAIR_BYTES = 16;
constexpr std::uint64_t BLOCK_BYTES = 128;  // eight word pairs
constexpr unsigned BLOCK_PAIRS = BLOCK_BYTES / PAIR_BYTES;

// Per block no counter gains more than 16 (its own pair's one-value add, or
// its share of a one-value block) plus 2 from each other pair; the tail after
// the last block gives at most one per word and byte. A section of
// SECTION_BYTES therefore cannot wrap a counter.
constexpr std::uint64_t SUB_COUNTER_MAX = 0xFFFF;
constexpr std::uint64_t MAX_BLOCK_GAIN = PAIR_BYTES + 2 * (BLOCK_PAIRS - 1);
constexpr std::uint64_t MAX_TAIL_GAIN = BLOCK_BYTES / WORD_BYTES;
constexpr std::uint64_t SECTION_BYTES = 1 << 18;
static_assert(SECTION_BYTES % BLOCK_BYTES == 0);
static_assert(SECTION_BYTES / BLOCK_BYTES * MAX_BLOCK_GAIN + MAX_TAIL_GAIN <= SUB_COUNTER_MAX);

struct alignas(64) SubCounterBank {
    std::uint32_t slots[SLOT_TABLES][VALUES];
};

inline std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// w << 8 ^ w leaves only byte 0 exactly when all eight bytes are equal.
inline bool is_one_value(std::uint64_t w) {
    return ((w << 8) ^ w) <= 0xFF;
}

inline void add_at(SubCounterBank& bank, unsigned position, std::uint32_t v, std::uint32_t n) {
    if (position < SLOT_TABLES) {
        bank.slots[position][v] += n;
    } else {
        bank.slots[position - SLOT_TABLES][v ^ HIGH_INDEX_FLIP] += n << HIGH_SHIFT;
    }
}

// Adds n to the counter of every byte of w at its position; the high
// positions are read from the flipped word, which is their index.
inline void add_word(SubCounterBank& bank, std::uint64_t w, std::uint32_t n) {
    const std::uint64_t flipped = w ^ WORD_FLIP;
#pragma GCC unroll 4
    for (unsigned k = 0; k < SLOT_TABLES; ++k) {
        bank.slots[k][_bextr_u64(w, 8 * k, 8)] += n;
        bank.slots[k][_bextr_u64(flipped, 8 * (k + SLOT_TABLES), 8)] += n << HIGH_SHIFT;
    }
}

// Equal words count once at double weight; a pair of one-value words is a
// single add of 16 at the pair's own position, so runs spread over all eight.
inline void add_pair(SubCounterBank& bank, std::uint64_t wa, std::uint64_t wb, unsigned position) {
    if (wa != wb) {
        add_word(bank, wa, 1);
        add_word(bank, wb, 1);
    } else if (!is_one_value(wa)) {
        add_word(bank, wa, 2);
    } else {
        add_at(bank, position, wa & 0xFF, PAIR_BYTES);
    }
}

// Whether all 128 bytes at p repeat the word w.
inline bool block_repeats(const std::uint8_t* p, std::uint64_t w) {
    const __m256i word = _mm256_set1_epi64x(static_cast<long long>(w));
    const auto* q = reinterpret_cast<const __m256i*>(p);
    const __m256i same01 = _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(q), word),
                                            _mm256_cmpeq_epi64(_mm256_loadu_si256(q + 1), word));
    const __m256i same23 = _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(q + 2), word),
                                            _mm256_cmpeq_epi64(_mm256_loadu_si256(q + 3), word));
    return _mm256_movemask_epi8(_mm256_and_si256(same01, same23)) == -1;
}

void count_section(SubCounterBank& bank, const std::uint8_t* p, std::uint64_t length) {
    for (; length >= BLOCK_BYTES; length -= BLOCK_BYTES, p += BLOCK_BYTES) {
        // A block of one value costs one add per position. Only a first pair
        // of one-value words makes it look, so other data pays nothing.
        const std::uint64_t w0 = load_word(p);
        if (w0 == load_word(p + WORD_BYTES) && is_one_value(w0) && block_repeats(p, w0)) {
#pragma GCC unroll 8
            for (unsigned k = 0; k < POSITIONS; ++k) {
                add_at(bank, k, w0 & 0xFF, BLOCK_BYTES / POSITIONS);
            }
            continue;
        }
#pragma GCC unroll 8
        for (unsigned j = 0; j < BLOCK_PAIRS; ++j) {
            const std::uint8_t* pair = p + PAIR_BYTES * j;
            add_pair(bank, load_word(pair), load_word(pair + WORD_BYTES), j);
        }
    }
    for (; length >= WORD_BYTES; length -= WORD_BYTES, p += WORD_BYTES) {
        add_word(bank, load_word(p), 1);
    }
    for (unsigned k = 0; k < length; ++k) {
        add_at(bank, k, p[k], 1);
    }
}

inline void clear(SubCounterBank& bank) {
    for (auto& table : bank.slots) {
        for (unsigned v = 0; v < VALUES; v += 8) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(&table[v]), _mm256_setzero_si256());
        }
    }
}

// Adds the bank's counts to acc.counts, and their share of sum and
// sum_squares. A section's counts total at most SECTION_BYTES, so v * count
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

}  // namespace

// Counts the buffer into the packed 16-bit sub-counters section by section,
// merging each section into the 64-bit counts (and the sums) before any
// sub-counter could wrap. The bank lives on the stack: nothing outlives a
// call. Random bytes cost one add to memory each, and this machine retires
// about one store to a fresh 32-byte chunk per cycle: that, not the
// arithmetic, sets the speed on random data.
void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    SubCounterBank bank;
    while (length > 0) {
        const std::uint64_t section = length < SECTION_BYTES ? length : SECTION_BYTES;
        clear(bank);
        count_section(bank, data, section);
        merge_section(acc, bank);
        data += section;
        length -= section;
    }
}

}  // namespace rngscan
