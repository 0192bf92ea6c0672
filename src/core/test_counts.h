// The counts behind the tests of -e that look at the order of the bytes:
// byte counts by position, byte pairs, gaps, the first bytes for the rank
// matrices and birthday spacings. A record of its own, which the scan fills
// and the tests read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rngscan {

// Byte counts by offset from the input's start modulo 8; the position tests
// look at periods 2, 4 and 8.
constexpr int POSITION_PERIOD = 8;

// Byte pairs without overlap, the bytes at offsets 2k and 2k + 1. A pair's
// cell is first + 256 * second.
constexpr int PAIR_CELLS = 65536;

// A gap is the number of bytes between two bytes below GAP_LIMIT; gaps of
// GAP_CELLS - 1 bytes or more share the last cell.
constexpr unsigned GAP_LIMIT = 16;
constexpr int GAP_CELLS = 65;

// The rank tests read the input's first RANK_BYTES bytes: up to
// RANK_SMALL_MATRICES matrices of RANK_SMALL_SIZE^2 bits, and up to
// RANK_LARGE_MATRICES of RANK_LARGE_SIZE^2 bits, each row its bytes in order.
constexpr int RANK_SMALL_SIZE = 128;
constexpr int RANK_SMALL_MATRICES = 64;
constexpr int RANK_LARGE_SIZE = 1024;
constexpr int RANK_LARGE_MATRICES = 4;
constexpr std::uint64_t RANK_BYTES =
    std::uint64_t{RANK_LARGE_SIZE} * RANK_LARGE_SIZE / 8 * RANK_LARGE_MATRICES;

// Birthday spacings: blocks of BIRTHDAY_POINTS points, each four bytes read
// as a big-endian 32-bit number, over the input's first BIRTHDAY_BLOCKS
// blocks.
constexpr int BIRTHDAY_POINTS = 4096;
constexpr std::uint64_t BIRTHDAY_BLOCK_BYTES = 4 * BIRTHDAY_POINTS;
constexpr std::uint64_t BIRTHDAY_BLOCKS = 1024;

// A rank not worked out yet.
constexpr std::int16_t UNKNOWN_RANK = -1;
template <std::size_t MATRICES>
constexpr std::array<std::int16_t, MATRICES> unknown_ranks() {
    std::array<std::int16_t, MATRICES> ranks{};
    ranks.fill(UNKNOWN_RANK);
    return ranks;
}

struct TestCounts {
    std::uint64_t begin = 0;   // offset of the first byte counted
    std::uint64_t length = 0;  // bytes counted
    bool bit_mode = false;
    // Byte mode only (the position, pair and gap counts stay zero in bit mode).
    std::array<std::array<std::uint64_t, 256>, POSITION_PERIOD> positions{};  // [offset % 8][byte]
    // PAIR_CELLS cells; empty while no pair is counted.
    std::vector<std::uint64_t> pairs;
    std::array<std::uint64_t, GAP_CELLS> gaps{};
    // A gap open at either end: the bytes before the first byte below
    // GAP_LIMIT and after the last one (both `length` when there is none).
    bool gap_closed = false;  // a byte below GAP_LIMIT was seen
    std::uint64_t gap_lead = 0;
    std::uint64_t gap_trail = 0;
    // The first and last bytes (when `length` is not 0), for the pair that
    // crosses an end.
    std::uint8_t first_byte = 0;
    std::uint8_t last_byte = 0;
    // Both modes. The input's bytes [begin, RANK_BYTES) that these counts hold,
    // and the rank of each matrix wholly among them (UNKNOWN_RANK for the others),
    // worked out as soon as its bytes are in, on the thread that has them.
    std::vector<std::uint8_t> rank_bytes;
    std::array<std::int16_t, RANK_SMALL_MATRICES> small_ranks =
        unknown_ranks<RANK_SMALL_MATRICES>();
    std::array<std::int16_t, RANK_LARGE_MATRICES> large_ranks =
        unknown_ranks<RANK_LARGE_MATRICES>();
    // Birthday blocks wholly counted, and their duplicate spacings.
    std::uint64_t birthday_blocks = 0;
    std::uint64_t birthday_duplicates = 0;
    // The bytes of a block cut by either end: before the first block
    // boundary at or after `begin`, and from the last one before the end.
    // Without a boundary inside, every byte is in birthday_lead.
    bool birthday_bounded = false;  // a block boundary lies in [begin, begin + length)
    std::vector<std::uint8_t> birthday_lead;
    std::vector<std::uint8_t> birthday_trail;
};

}  // namespace rngscan
