// The per-buffer work of the order tests' counts (test_counts.h) that each
// kernel set does its own way: the byte pairs into the thread's held table,
// and the gaps between low bytes, 64 bytes at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan/test_counts.h"

namespace rngscan {

// What a thread counts before it is added to the record. The 16-bit words at
// even offsets (the pairs) are counted in one table of 32-bit slots, each
// slot four 8-bit counters, one per lane: the word at offset 8k + 2j is lane
// j. So the table counts a word once and still keeps its position modulo 8,
// and at 256 KiB it stays in L2 beside the block being scanned; a counter
// that wraps is noted, and its 256 added when the counts are settled.
// Measured: a 32-bit counter per cell and lane, or two tables of 16-bit
// counters, ran at two thirds of this speed.
constexpr int HELD_LANES = 4;
constexpr unsigned HELD_LANE_BITS = 8;
constexpr std::uint32_t HELD_LANE_MASK = 0xFF;
constexpr unsigned HELD_CELL_BITS = 16;
constexpr std::uint32_t HELD_CELL_MASK = 0xFFFF;

struct HeldCounts {
    std::uint32_t words[PAIR_CELLS];
    // Each wrap as (lane << 16 | cell).
    std::vector<std::uint32_t> wraps;
    TestCounts* owner = nullptr;
};

// Notes that lane `lane` of `cell` wrapped. Out of line and built for the
// baseline, so that no kernel set's unit compiles the vector's growth.
void note_held_wrap(HeldCounts& held, unsigned lane, std::uint32_t cell);

// Lane j of 0..3: the word at offset 2j modulo 8.
[[gnu::always_inline]] inline void count_held_word(HeldCounts& held, unsigned lane,
                                                   std::uint32_t cell) {
    const unsigned shift = HELD_LANE_BITS * lane;
    std::uint32_t& slot = held.words[cell];
    slot += std::uint32_t{1} << shift;
    if (((slot >> shift) & HELD_LANE_MASK) == 0) [[unlikely]] {
        // The carry out of the lane belongs to it, not to the next lane.
        slot -= static_cast<std::uint32_t>(std::uint64_t{1} << (shift + HELD_LANE_BITS));
        note_held_wrap(held, lane, cell);
    }
}

// The gap walk: the offset of the last byte below GAP_LIMIT, once there is one.
struct GapWalk {
    TestCounts& counts;
    bool closed;
    std::uint64_t last;

    [[gnu::always_inline]] void low_byte_at(std::uint64_t offset) {
        if (closed) {
            ++counts.gaps[std::min<std::uint64_t>(offset - last - 1, GAP_CELLS - 1)];
        } else {
            counts.gap_lead = offset - counts.begin;
            counts.gap_closed = true;
            closed = true;
        }
        last = offset;
    }
};

// The blocks of 64 bytes at `data`, input offset `begin` (a multiple of 8),
// into the held table and the gap walk.
constexpr std::uint64_t TEST_COUNT_BLOCK_BYTES = 64;
using TestCountBlocks = void (*)(HeldCounts& held, GapWalk& gaps, const std::uint8_t* data,
                                 std::uint64_t begin, std::uint64_t blocks);

}  // namespace rngscan
