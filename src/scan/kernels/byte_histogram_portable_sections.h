// The portable set's part of the histogram's block loop
// (byte_histogram_bank.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/accumulators.h"
#include "scan/kernels/byte_histogram_bank.h"

namespace rngscan::portable::histogram_detail {

using namespace histogram_bank;

// Adds the bank's counts to acc.counts, and their share of sum and
// sum_squares.
void merge_section(Accumulators& acc, const SubCounterBank& bank);

struct PortableTarget {
    static std::uint32_t byte_at(std::uint64_t w, unsigned shift) {
        return static_cast<std::uint32_t>((w >> shift) & 0xFF);
    }

    // Whether all 128 bytes at p repeat the one-value word w, which holds
    // bytes 0 to 7. The words it compares start half a word later than those
    // the counting loads (and the last ends at the block's end), so the
    // compiler cannot hoist the counting loads above the test as shared with
    // it; hoisted, the sixteen words outlive the registers and spill, and
    // every spill is one more store beside the counter stores.
    static bool block_repeats(const std::uint8_t* p, std::uint64_t w) {
        constexpr std::uint64_t HALF_WORD = WORD_BYTES / 2;
        std::uint64_t differ = load_word(p + BLOCK_BYTES - WORD_BYTES) ^ w;
#pragma GCC unroll 16
        for (unsigned j = 0; j + 1 < BLOCK_WORDS; ++j) {
            differ |= load_word(p + HALF_WORD + WORD_BYTES * j) ^ w;
        }
        return differ == 0;
    }

    static void clear(SubCounterBank& bank) {
        std::memset(&bank, 0, sizeof bank);
    }

    static void merge_section(Accumulators& acc, const SubCounterBank& bank) {
        histogram_detail::merge_section(acc, bank);
    }
};

template <typename Companion>
void count_sections(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                    Companion& companion) {
    histogram_bank::count_sections<PortableTarget>(acc, data, length, companion);
}

}  // namespace rngscan::portable::histogram_detail
