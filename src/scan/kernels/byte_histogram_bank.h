// The byte histogram's sub-counter bank, which every target's histogram loop
// (generic/byte_histogram.h) counts into.
#pragma once

#include <cstdint>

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

}  // namespace rngscan::histogram_bank
