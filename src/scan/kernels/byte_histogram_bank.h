// The byte histogram's sub-counter bank and its block loop, written once for
// both kernel sets and shared by the histogram kernel and the fused byte-mode
// kernel, which lets its own work ride along with the counting one block at
// a time. A set supplies, as its Target, how it reads a byte of a word, tests
// a block for one value, and clears and merges the bank.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/accumulators.h"

namespace rngscan::histogram_bank {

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
constexpr unsigned BLOCK_WORDS = BLOCK_BYTES / WORD_BYTES;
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

// The calling thread's bank, shared by every kernel set: a bank is used only
// inside one count_sections call, and a thread makes one such call at a time.
SubCounterBank& thread_bank();

// The AVX2 and the portable units compile the code below each with their own
// instructions; in an unnamed namespace every unit keeps its own copy, so the
// linker can never hand an AVX2 unit's copy to a baseline one.
namespace {

// The eight bytes at p in the host's order: which byte lands at which
// position does not change the counts.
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
template <typename Target>
inline void add_word(SubCounterBank& bank, std::uint64_t w, std::uint32_t n) {
    const std::uint64_t flipped = w ^ WORD_FLIP;
#pragma GCC unroll 4
    for (unsigned k = 0; k < SLOT_TABLES; ++k) {
        bank.slots[k][Target::byte_at(w, 8 * k)] += n;
        bank.slots[k][Target::byte_at(flipped, 8 * (k + SLOT_TABLES))] += n << HIGH_SHIFT;
    }
}

// Equal words count once at double weight; a pair of one-value words is a
// single add of 16 at the pair's own position, so runs spread over all eight.
template <typename Target>
inline void add_pair(SubCounterBank& bank, std::uint64_t wa, std::uint64_t wb, unsigned position) {
    if (wa != wb) {
        add_word<Target>(bank, wa, 1);
        add_word<Target>(bank, wb, 1);
    } else if (!is_one_value(wa)) {
        add_word<Target>(bank, wa, 2);
    } else {
        add_at(bank, position, wa & 0xFF, PAIR_BYTES);
    }
}

// The companion sees every whole block before it is counted, so work that
// does not touch the bank can run in the shadow of the counter stores.
template <typename Target, typename Companion>
void count_section(SubCounterBank& bank, const std::uint8_t* p, std::uint64_t length,
                   Companion& companion) {
    for (; length >= BLOCK_BYTES; length -= BLOCK_BYTES, p += BLOCK_BYTES) {
        companion.block(p);
        // A block of one value costs one add per position. Only a first pair
        // of one-value words makes it look, so other data pays nothing.
        const std::uint64_t w0 = load_word(p);
        if (w0 == load_word(p + WORD_BYTES) && is_one_value(w0) && Target::block_repeats(p, w0)) {
#pragma GCC unroll 8
            for (unsigned k = 0; k < POSITIONS; ++k) {
                add_at(bank, k, w0 & 0xFF, BLOCK_BYTES / POSITIONS);
            }
            continue;
        }
#pragma GCC unroll 8
        for (unsigned j = 0; j < BLOCK_PAIRS; ++j) {
            const std::uint8_t* pair = p + PAIR_BYTES * j;
            add_pair<Target>(bank, load_word(pair), load_word(pair + WORD_BYTES), j);
        }
    }
    for (; length >= WORD_BYTES; length -= WORD_BYTES, p += WORD_BYTES) {
        add_word<Target>(bank, load_word(p), 1);
    }
    for (unsigned k = 0; k < length; ++k) {
        add_at(bank, k, p[k], 1);
    }
}

// The histogram of the buffer with a companion: companion.block(p) runs for
// every whole block p of the buffer, in order, and companion.end_section()
// after each section, at most SECTION_BYTES / BLOCK_BYTES blocks after the
// last. Kept out of line: inlined into the fused byte-mode kernel, among that
// kernel's own live values, it made the AVX2 kernel some 15 percent slower
// (the scan_byte_samples benchmarks).
template <typename Target, typename Companion>
[[gnu::noinline]] void count_sections(Accumulators& acc, const std::uint8_t* data,
                                      std::uint64_t length, Companion& companion) {
    SubCounterBank& bank = thread_bank();
    while (length > 0) {
        const std::uint64_t section = length < SECTION_BYTES ? length : SECTION_BYTES;
        Target::clear(bank);
        count_section<Target>(bank, data, section, companion);
        Target::merge_section(acc, bank);
        companion.end_section();
        data += section;
        length -= section;
    }
}

}  // namespace

}  // namespace rngscan::histogram_bank
