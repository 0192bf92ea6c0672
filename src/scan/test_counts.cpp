#include "scan/test_counts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "scan/binary_rank.h"
#include "scan/birthday_spacings.h"
#include "scan/kernels/kernel_set.h"
#include "scan/test_count_blocks.h"

namespace rngscan {

namespace {

constexpr int LANES = HELD_LANES;
constexpr std::uint32_t LANE_MASK = HELD_LANE_MASK;
constexpr std::uint64_t LANE_WRAP = std::uint64_t{1} << HELD_LANE_BITS;
constexpr unsigned CELL_BITS = HELD_CELL_BITS;
constexpr std::uint32_t CELL_MASK = HELD_CELL_MASK;

HeldCounts& held_counts() {
    thread_local const auto held = std::make_unique<HeldCounts>();
    return *held;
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

// The bytes of the gap walk that the kernel's blocks leave.
void gap_byte_at(GapWalk& gaps, std::uint64_t offset, std::uint8_t value) {
    if (value < GAP_LIMIT) {
        gaps.low_byte_at(offset);
    }
}

void end_gap_walk(GapWalk& gaps, std::uint64_t end) {
    TestCounts& counts = gaps.counts;
    if (gaps.closed) {
        counts.gap_trail = end - gaps.last - 1;
    } else {
        counts.gap_lead = end - counts.begin;
        counts.gap_trail = counts.gap_lead;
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
        count_held_word(held, static_cast<unsigned>(offset / 2 % LANES),
                        pair_cell(data[i], data[i + 1]));
        gap_byte_at(gaps, offset, data[i]);
        gap_byte_at(gaps, offset + 1, data[i + 1]);
    }
    if (i < to) {
        ++counts.positions[(begin + i) % POSITION_PERIOD][data[i]];
        gap_byte_at(gaps, begin + i, data[i]);
    }
}

void count_byte_patterns(TestCounts& counts, const std::uint8_t* data, std::uint64_t length,
                         const KernelSet& kernels) {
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
        gap_byte_at(gaps, begin, data[0]);
        i = 1;
    }
    const std::uint64_t lead = std::min(length, i + (8 - (begin + i) % 8) % 8);
    count_words_one_by_one(held, counts, gaps, data, begin, i, lead);
    const std::uint64_t blocks = (length - lead) / TEST_COUNT_BLOCK_BYTES;
    kernels.count_test_blocks(held, gaps, data + lead, begin + lead, blocks);
    count_words_one_by_one(held, counts, gaps, data, begin, lead + blocks * TEST_COUNT_BLOCK_BYTES,
                           length);
    end_gap_walk(gaps, begin + length);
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

void note_held_wrap(HeldCounts& held, unsigned lane, std::uint32_t cell) {
    held.wraps.push_back(lane << CELL_BITS | cell);
}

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
                        bool bit_mode, const KernelSet& kernels) {
    if (length == 0) {
        return;
    }
    if (!bit_mode) {
        count_byte_patterns(counts, data, length, kernels);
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
