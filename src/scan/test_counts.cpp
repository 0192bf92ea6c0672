#include "scan/test_counts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scan/binary_rank.h"
#include "scan/birthday_spacings.h"

namespace rngscan {

namespace {

// What a thread counts before it is added to the record. The 16-bit words at
// even offsets (the pairs) are counted in one table of 32-bit slots, each
// slot four 8-bit counters, one per lane: the word at offset 8k + 2j is lane
// j. So the table counts a word once and still keeps its position modulo 8,
// and at 256 KiB it stays in L2 beside the block being scanned; a counter
// that wraps is noted, and its 256 added when the counts are settled.
// Measured: a 32-bit counter per cell and lane, or two tables of 16-bit
// counters, ran at two thirds of this speed.
constexpr int LANES = 4;
constexpr unsigned LANE_BITS = 8;
constexpr std::uint32_t LANE_MASK = 0xFF;
constexpr std::uint64_t LANE_WRAP = std::uint64_t{1} << LANE_BITS;
constexpr unsigned CELL_BITS = 16;
constexpr std::uint32_t CELL_MASK = 0xFFFF;

struct HeldCounts {
    std::uint32_t words[PAIR_CELLS];
    // Each wrap as (lane << 16 | cell).
    std::vector<std::uint32_t> wraps;
    TestCounts* owner = nullptr;
};

HeldCounts& held_counts() {
    thread_local const auto held = std::make_unique<HeldCounts>();
    return *held;
}

// Lane j of 0..3: the word at offset 2j modulo 8.
[[gnu::always_inline]] inline void count_word(HeldCounts& held, unsigned lane, std::uint32_t cell) {
    const unsigned shift = LANE_BITS * lane;
    std::uint32_t& slot = held.words[cell];
    slot += std::uint32_t{1} << shift;
    if (((slot >> shift) & LANE_MASK) == 0) [[unlikely]] {
        // The carry out of the lane belongs to it, not to the next lane.
        slot -= static_cast<std::uint32_t>(std::uint64_t{1} << (shift + LANE_BITS));
        held.wraps.push_back(lane << CELL_BITS | cell);
    }
}

// The four words of an 8-byte load at a multiple of 8, with the lanes and
// shifts known to the compiler.
inline void count_words_of(HeldCounts& held, std::uint64_t word) {
    count_word(held, 0, static_cast<std::uint32_t>(word) & CELL_MASK);
    count_word(held, 1, static_cast<std::uint32_t>(word >> 16) & CELL_MASK);
    count_word(held, 2, static_cast<std::uint32_t>(word >> 32) & CELL_MASK);
    count_word(held, 3, static_cast<std::uint32_t>(word >> 48));
}

std::vector<std::uint64_t>& pair_table(TestCounts& counts) {
    if (counts.pairs.empty()) {
        counts.pairs.assign(PAIR_CELLS, 0);
    }
    return counts.pairs;
}

// Adds the held words to the record: each word once to its pair, and its two
// bytes to their positions. The second byte of the words in a run of 256
// cells is one value, so its count is summed before it is added.
void settle(HeldCounts& held) {
    TestCounts& counts = *held.owner;
    std::vector<std::uint64_t>& pairs = pair_table(counts);
    for (const std::uint32_t wrap : held.wraps) {
        const unsigned lane = wrap >> CELL_BITS;
        const std::uint32_t cell = wrap & CELL_MASK;
        pairs[cell] += LANE_WRAP;
        counts.positions[2 * lane][cell & 0xFF] += LANE_WRAP;
        counts.positions[2 * lane + 1][cell >> 8] += LANE_WRAP;
    }
    held.wraps.clear();
    for (std::uint32_t second = 0; second < 256; ++second) {
        std::uint64_t seconds[LANES] = {};
        for (std::uint32_t first = 0; first < 256; ++first) {
            const std::uint32_t cell = first | second << 8;
            const std::uint32_t slot = held.words[cell];
            const std::uint32_t lanes[LANES] = {slot & LANE_MASK, (slot >> 8) & LANE_MASK,
                                                (slot >> 16) & LANE_MASK, slot >> 24};
            pairs[cell] += std::uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
            for (int lane = 0; lane < LANES; ++lane) {
                counts.positions[2 * lane][first] += lanes[lane];
                seconds[lane] += lanes[lane];
            }
        }
        for (int lane = 0; lane < LANES; ++lane) {
            counts.positions[2 * lane + 1][second] += seconds[lane];
        }
    }
    std::memset(held.words, 0, sizeof held.words);
    held.owner = nullptr;
}

std::uint32_t pair_cell(std::uint8_t first, std::uint8_t second) {
    return std::uint32_t{first} | std::uint32_t{second} << 8;
}

// A word's byte k is the byte at offset k: the lanes follow the offsets.
static_assert(std::endian::native == std::endian::little);

std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// One bit per byte below GAP_LIMIT, for the eight bytes of a word (byte k of
// the word in memory order is bit k): a byte is below 16 when its high
// nibble is 0.
inline std::uint64_t low_bytes_of(std::uint64_t word) {
    constexpr std::uint64_t NIBBLES = 0x0F0F0F0F0F0F0F0FULL;
    constexpr std::uint64_t SEVENS = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    constexpr std::uint64_t GATHER = 0x0102040810204080ULL;
    static_assert(GAP_LIMIT == 16);
    const std::uint64_t high = (word >> 4) & NIBBLES;
    const std::uint64_t zero = ~((high + SEVENS) | high) & HIGH_BITS;
    return ((zero >> 7) * GATHER) >> 56;
}

constexpr std::uint64_t BLOCK_BYTES = 64;

// One bit per byte below GAP_LIMIT for the 64 bytes at p, byte k at bit k.
// SSE2, which every x86-64 processor has, compares 16 bytes at once: twice
// the speed of the word-wise form.
inline std::uint64_t low_bytes_of_block(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(GAP_LIMIT - 1);
    std::uint64_t mask = 0;
    for (unsigned k = 0; k < BLOCK_BYTES / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(low))} << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (unsigned w = 0; w < BLOCK_BYTES / 8; ++w) {
        mask |= low_bytes_of(load_word(p + 8 * w)) << (8 * w);
    }
    return mask;
#endif
}

// The gap walk: the offset of the last byte below GAP_LIMIT, once there is one.
struct GapWalk {
    TestCounts& counts;
    bool closed;
    std::uint64_t last;

    void low_byte_at(std::uint64_t offset) {
        if (closed) {
            ++counts.gaps[std::min<std::uint64_t>(offset - last - 1, GAP_CELLS - 1)];
        } else {
            counts.gap_lead = offset - counts.begin;
            counts.gap_closed = true;
            closed = true;
        }
        last = offset;
    }
    void byte_at(std::uint64_t offset, std::uint8_t value) {
        if (value < GAP_LIMIT) {
            low_byte_at(offset);
        }
    }
    void end_at(std::uint64_t end) {
        if (closed) {
            counts.gap_trail = end - last - 1;
        } else {
            counts.gap_lead = end - counts.begin;
            counts.gap_trail = counts.gap_lead;
        }
    }
};

// Blocks of 64 bytes at multiples of 8 from the input's start: the words of
// each 8-byte load go to their lanes, and the block's mask of low bytes is
// walked bit by bit, so that the gap walk's branches follow the few bits set
// and not every byte.
void count_blocks(HeldCounts& held, GapWalk& gaps, const std::uint8_t* data, std::uint64_t begin,
                  std::uint64_t blocks) {
    for (std::uint64_t b = 0; b < blocks; ++b, data += BLOCK_BYTES, begin += BLOCK_BYTES) {
        std::uint64_t mask = low_bytes_of_block(data);
        for (unsigned w = 0; w < BLOCK_BYTES / 8; ++w) {
            count_words_of(held, load_word(data + 8 * w));
        }
        while (mask != 0) {
            gaps.low_byte_at(begin + static_cast<unsigned>(__builtin_ctzll(mask)));
            mask &= mask - 1;
        }
    }
}

// Bytes [from, to) of `data` (input offset `begin` at data[0]) one word at a
// time; `from` is at an even offset. A byte left without its second is
// counted at its position alone: it pairs with the next byte counted.
void count_words_one_by_one(HeldCounts& held, TestCounts& counts, GapWalk& gaps,
                            const std::uint8_t* data, std::uint64_t begin, std::uint64_t from,
                            std::uint64_t to) {
    std::uint64_t i = from;
    for (; i + 2 <= to; i += 2) {
        const std::uint64_t offset = begin + i;
        count_word(held, static_cast<unsigned>(offset / 2 % LANES),
                   pair_cell(data[i], data[i + 1]));
        gaps.byte_at(offset, data[i]);
        gaps.byte_at(offset + 1, data[i + 1]);
    }
    if (i < to) {
        ++counts.positions[(begin + i) % POSITION_PERIOD][data[i]];
        gaps.byte_at(begin + i, data[i]);
    }
}

void count_byte_patterns(TestCounts& counts, const std::uint8_t* data, std::uint64_t length) {
    HeldCounts& held = held_counts();
    if (held.owner != &counts) {
        if (held.owner != nullptr) {
            settle(held);
        }
        held.owner = &counts;
    }
    const std::uint64_t begin = counts.begin + counts.length;
    GapWalk gaps{counts, counts.gap_closed, begin - counts.gap_trail - 1};
    std::uint64_t i = 0;
    // A byte at an odd offset ends the pair begun by the byte before it.
    if (begin % 2 != 0) {
        ++counts.positions[begin % POSITION_PERIOD][data[0]];
        if (counts.length > 0) {
            ++pair_table(counts)[pair_cell(counts.last_byte, data[0])];
        }
        gaps.byte_at(begin, data[0]);
        i = 1;
    }
    const std::uint64_t lead = std::min(length, i + (8 - (begin + i) % 8) % 8);
    count_words_one_by_one(held, counts, gaps, data, begin, i, lead);
    const std::uint64_t blocks = (length - lead) / BLOCK_BYTES;
    count_blocks(held, gaps, data + lead, begin + lead, blocks);
    count_words_one_by_one(held, counts, gaps, data, begin, lead + blocks * BLOCK_BYTES, length);
    gaps.end_at(begin + length);
}

// The ranks of the matrices of `size` now wholly in rank_bytes.
template <std::size_t MATRICES>
void rank_whole_matrices(const TestCounts& counts, std::array<std::int16_t, MATRICES>& ranks,
                         int size) {
    const std::uint64_t matrix_bytes = std::uint64_t(size) * size / 8;
    const std::uint64_t end = counts.begin + counts.rank_bytes.size();
    for (std::uint64_t m = (counts.begin + matrix_bytes - 1) / matrix_bytes;
         m < MATRICES && (m + 1) * matrix_bytes <= end; ++m) {
        if (ranks[m] == UNKNOWN_RANK) {
            ranks[m] = static_cast<std::int16_t>(
                binary_rank(counts.rank_bytes.data() + (m * matrix_bytes - counts.begin), size));
        }
    }
}

void rank_whole_matrices(TestCounts& counts) {
    rank_whole_matrices(counts, counts.small_ranks, RANK_SMALL_SIZE);
    rank_whole_matrices(counts, counts.large_ranks, RANK_LARGE_SIZE);
}

void keep_rank_bytes(TestCounts& counts, const std::uint8_t* data, std::uint64_t length) {
    const std::uint64_t begin = counts.begin + counts.length;
    if (begin < RANK_BYTES && counts.begin + counts.rank_bytes.size() == begin) {
        const std::uint64_t n = std::min(length, RANK_BYTES - begin);
        counts.rank_bytes.insert(counts.rank_bytes.end(), data, data + n);
        rank_whole_matrices(counts);
    }
}

constexpr std::uint64_t BIRTHDAY_BYTES = BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES;

// Adds the block ending at `end` (its bytes at `block`) when it is one of the
// counted blocks.
void add_birthday_block(TestCounts& counts, const std::uint8_t* block, std::uint64_t end) {
    if (end <= BIRTHDAY_BYTES) {
        ++counts.birthday_blocks;
        counts.birthday_duplicates += birthday_duplicates(block);
    }
}

// Blocks from the input's start: whole ones inside the bytes are counted in
// place, and those cut by an end keep their bytes there.
void count_birthday_blocks(TestCounts& counts, const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t offset = counts.begin + counts.length;
    const std::uint64_t end = std::min(offset + length, BIRTHDAY_BYTES);
    while (offset < end) {
        const std::uint64_t into_block = offset % BIRTHDAY_BLOCK_BYTES;
        if (into_block == 0) {
            counts.birthday_bounded = true;
        }
        const std::uint64_t n = std::min(end - offset, BIRTHDAY_BLOCK_BYTES - into_block);
        std::vector<std::uint8_t>& open =
            counts.birthday_bounded ? counts.birthday_trail : counts.birthday_lead;
        if (counts.birthday_bounded && into_block == 0 && n == BIRTHDAY_BLOCK_BYTES) {
            add_birthday_block(counts, data, offset + n);
        } else {
            open.insert(open.end(), data, data + n);
            if (counts.birthday_bounded && open.size() == BIRTHDAY_BLOCK_BYTES) {
                add_birthday_block(counts, open.data(), offset + n);
                open.clear();
            }
        }
        data += n;
        offset += n;
    }
}

// The pair across the junction and the gap the junction closes.
void append_byte_patterns(TestCounts& prefix, const TestCounts& part, std::uint64_t begin) {
    for (int r = 0; r < POSITION_PERIOD; ++r) {
        for (int v = 0; v < 256; ++v) {
            prefix.positions[r][v] += part.positions[r][v];
        }
    }
    if (!part.pairs.empty()) {
        if (prefix.pairs.empty()) {
            prefix.pairs = part.pairs;
        } else {
            for (int cell = 0; cell < PAIR_CELLS; ++cell) {
                prefix.pairs[cell] += part.pairs[cell];
            }
        }
    }
    if (begin % 2 != 0 && prefix.length > 0) {
        ++pair_table(prefix)[pair_cell(prefix.last_byte, part.first_byte)];
    }
    for (int cell = 0; cell < GAP_CELLS; ++cell) {
        prefix.gaps[cell] += part.gaps[cell];
    }
    if (prefix.gap_closed && part.gap_closed) {
        ++prefix.gaps[std::min<std::uint64_t>(prefix.gap_trail + part.gap_lead, GAP_CELLS - 1)];
        prefix.gap_trail = part.gap_trail;
    } else if (prefix.gap_closed) {
        prefix.gap_trail += part.length;
    } else if (part.gap_closed) {
        prefix.gap_lead += part.gap_lead;
        prefix.gap_closed = true;
        prefix.gap_trail = part.gap_trail;
    } else {
        prefix.gap_lead += part.length;
        prefix.gap_trail = prefix.gap_lead;
    }
}

// The block the junction cuts is completed here.
void append_birthday_blocks(TestCounts& prefix, const TestCounts& part, std::uint64_t begin) {
    std::vector<std::uint8_t>& open =
        prefix.birthday_bounded ? prefix.birthday_trail : prefix.birthday_lead;
    open.insert(open.end(), part.birthday_lead.begin(), part.birthday_lead.end());
    // The part's lead ends at a block boundary, or the part ends first; a
    // block begun after a boundary of the prefix is whole when it is full,
    // even if the part holds no boundary of its own.
    if (prefix.birthday_bounded && open.size() == BIRTHDAY_BLOCK_BYTES) {
        add_birthday_block(prefix, open.data(), begin + part.birthday_lead.size());
        open.clear();
    }
    if (!part.birthday_bounded) {
        return;
    }
    if (prefix.birthday_bounded) {
        open.clear();
    }
    prefix.birthday_bounded = true;
    prefix.birthday_blocks += part.birthday_blocks;
    prefix.birthday_duplicates += part.birthday_duplicates;
    prefix.birthday_trail = part.birthday_trail;
}

}  // namespace

void reset_test_counts(TestCounts& counts, std::uint64_t begin, bool bit_mode) {
    HeldCounts& held = held_counts();
    if (held.owner == &counts) {
        // Whatever was held back belongs to the counts being dropped.
        std::memset(held.words, 0, sizeof held.words);
        held.wraps.clear();
        held.owner = nullptr;
    }
    counts.begin = begin;
    counts.length = 0;
    counts.bit_mode = bit_mode;
    for (auto& row : counts.positions) {
        row.fill(0);
    }
    counts.pairs.clear();
    counts.gaps.fill(0);
    counts.gap_closed = false;
    counts.gap_lead = 0;
    counts.gap_trail = 0;
    counts.first_byte = 0;
    counts.last_byte = 0;
    counts.rank_bytes.clear();
    counts.small_ranks.fill(UNKNOWN_RANK);
    counts.large_ranks.fill(UNKNOWN_RANK);
    counts.birthday_blocks = 0;
    counts.birthday_duplicates = 0;
    counts.birthday_bounded = false;
    counts.birthday_lead.clear();
    counts.birthday_trail.clear();
}

void gather_test_counts(TestCounts& counts, const std::uint8_t* data, std::uint64_t length,
                        bool bit_mode) {
    if (length == 0) {
        return;
    }
    if (!bit_mode) {
        count_byte_patterns(counts, data, length);
    }
    keep_rank_bytes(counts, data, length);
    count_birthday_blocks(counts, data, length);
    if (counts.length == 0) {
        counts.first_byte = data[0];
    }
    counts.last_byte = data[length - 1];
    counts.length += length;
}

void settle_test_counts(TestCounts& counts) {
    HeldCounts& held = held_counts();
    if (held.owner == &counts) {
        settle(held);
    }
}

void append_test_counts(TestCounts& prefix, const TestCounts& part) {
    if (part.length == 0) {
        return;
    }
    const std::uint64_t begin = prefix.begin + prefix.length;
    if (!prefix.bit_mode) {
        append_byte_patterns(prefix, part, begin);
    }
    // Rank bytes: the part's follow on when the prefix's reach its start.
    if (prefix.begin + prefix.rank_bytes.size() == begin && !part.rank_bytes.empty()) {
        prefix.rank_bytes.insert(prefix.rank_bytes.end(), part.rank_bytes.begin(),
                                 part.rank_bytes.end());
        for (std::size_t m = 0; m < prefix.small_ranks.size(); ++m) {
            prefix.small_ranks[m] = std::max(prefix.small_ranks[m], part.small_ranks[m]);
        }
        for (std::size_t m = 0; m < prefix.large_ranks.size(); ++m) {
            prefix.large_ranks[m] = std::max(prefix.large_ranks[m], part.large_ranks[m]);
        }
        rank_whole_matrices(prefix);
    }
    append_birthday_blocks(prefix, part, begin);
    if (prefix.length == 0) {
        prefix.first_byte = part.first_byte;
    }
    prefix.last_byte = part.last_byte;
    prefix.length += part.length;
}

}  // namespace rngscan
