// The order tests' per-block counting, written once over the target's mask
// of low bytes.

namespace rngscan::RNGSCAN_TARGET {
namespace {

// A word's byte k is the byte at offset k: the lanes follow the offsets.
static_assert(std::endian::native == std::endian::little);

// The four words of an 8-byte load at a multiple of 8, with the lanes and
// shifts known to the compiler.
inline void count_held_words_of(HeldCounts& held, std::uint64_t word) {
    count_held_word(held, 0, static_cast<std::uint32_t>(word) & HELD_CELL_MASK);
    count_held_word(held, 1, static_cast<std::uint32_t>(word >> 16) & HELD_CELL_MASK);
    count_held_word(held, 2, static_cast<std::uint32_t>(word >> 32) & HELD_CELL_MASK);
    count_held_word(held, 3, static_cast<std::uint32_t>(word >> 48));
}

// The words of each 8-byte load go to their lanes, and the block's mask of
// low bytes is walked bit by bit, so that the gap walk's branches follow the
// few bits set and not every byte.
void count_test_blocks(HeldCounts& held, GapWalk& gaps, const std::uint8_t* data,
                       std::uint64_t begin, std::uint64_t blocks) {
    static_assert(GAP_LIMIT == 16 && TEST_COUNT_BLOCK_BYTES == 64);
    for (std::uint64_t b = 0; b < blocks;
         ++b, data += TEST_COUNT_BLOCK_BYTES, begin += TEST_COUNT_BLOCK_BYTES) {
        std::uint64_t mask = low_bytes_of_block(data);
        for (unsigned w = 0; w < TEST_COUNT_BLOCK_BYTES / 8; ++w) {
            std::uint64_t word;
            std::memcpy(&word, data + 8 * w, sizeof word);
            count_held_words_of(held, word);
        }
        while (mask != 0) {
            gaps.low_byte_at(begin + static_cast<unsigned>(__builtin_ctzll(mask)));
            mask &= mask - 1;
        }
    }
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
