// The test counts of a whole input worked out byte by byte from what each
// count means, with no chunks, held tables or pieces: the yardstick for
// gathering them, however the input was cut. Deliberately naive.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "scan/binary_rank.h"
#include "scan/birthday_spacings.h"
#include "scan/test_counts.h"

namespace rngscan::reference {

// Byte mode fills the position, pair and gap counts; bit mode skips them, so those fields keep
// what a new TestCounts holds. The edge bytes, ranks and birthday spacings are worked out in both
// modes. The caller must supply length readable bytes; a length of 0 reads none.
inline TestCounts test_counts(const std::uint8_t* data, std::uint64_t length, bool bit_mode) {
    TestCounts out;
    out.begin = 0;
    out.length = length;
    out.bit_mode = bit_mode;
    if (!bit_mode) {
        for (std::uint64_t i = 0; i < length; ++i) {
            ++out.positions[i % POSITION_PERIOD][data[i]];
        }
        out.pairs.assign(PAIR_CELLS, 0);
        // Pairs do not overlap: each starts at an even offset, and the last byte of an odd length
        // joins none. Five bytes give the pairs at 0 and 2.
        for (std::uint64_t s = 0; s + 1 < length; s += 2) {
            // The earlier byte is the low half of the cell index, so 0x11 followed by 0x22 counts
            // in cell 0x2211.
            ++out.pairs[data[s] | data[s + 1] << 8];
        }
        bool seen = false;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        for (std::uint64_t i = 0; i < length; ++i) {
            if (data[i] >= GAP_LIMIT) {
                continue;
            }
            if (seen) {
                // A gap is the number of bytes strictly between two neighbouring low bytes:
                // offsets 3 and 7 give 3, adjacent ones 0. Gaps too long for the table share its
                // last cell.
                ++out.gaps[std::min<std::uint64_t>(i - last - 1, GAP_CELLS - 1)];
            } else {
                first = i;
            }
            seen = true;
            last = i;
        }
        // One low byte is enough to set this, even though no gap has been counted yet.
        out.gap_closed = seen;
        // With low bytes at 2 and 6 in 10 bytes, the lead is 2 and the trail 3. Without a low
        // byte, both are the whole length.
        out.gap_lead = seen ? first : length;
        out.gap_trail = seen ? length - 1 - last : length;
    }
    // For an empty input, length - 1 would wrap around to a huge index.
    if (length > 0) {
        out.first_byte = data[0];
        out.last_byte = data[length - 1];
    }
    out.rank_bytes.assign(data, data + std::min(length, RANK_BYTES));
    // A matrix of 128 by 128 bits takes 2048 bytes, and only complete ones are ranked: 5000 bytes
    // fill two, as the third would need 6144. The remaining entries keep their initial value.
    for (std::uint64_t m = 0; m < RANK_SMALL_MATRICES && (m + 1) * 2048 <= length; ++m) {
        out.small_ranks[m] = static_cast<std::int16_t>(binary_rank(data + m * 2048, 128));
    }
    // These matrices of 1024 by 1024 bits, 131072 bytes each, start again at the first byte, so
    // they overlap the small ones.
    for (std::uint64_t m = 0; m < RANK_LARGE_MATRICES && (m + 1) * 131072 <= length; ++m) {
        out.large_ranks[m] = static_cast<std::int16_t>(binary_rank(data + m * 131072, 1024));
    }
    // Bytes past the last birthday block count neither as blocks nor as trail.
    const std::uint64_t covered = std::min(length, BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES);
    for (std::uint64_t k = 0; (k + 1) * BIRTHDAY_BLOCK_BYTES <= covered; ++k) {
        ++out.birthday_blocks;
        out.birthday_duplicates += birthday_duplicates(data + k * BIRTHDAY_BLOCK_BYTES);
    }
    // The input starts on a block boundary: nothing comes before the first block.
    out.birthday_bounded = length > 0;
    // What is left of an unfinished block. It is empty when covered is a multiple of the block
    // size, as it is once the cap is reached.
    out.birthday_trail.assign(data + out.birthday_blocks * BIRTHDAY_BLOCK_BYTES, data + covered);
    return out;
}

}  // namespace rngscan::reference

namespace rngscan {

namespace test_counts_detail {

// The first index where two tables differ, an empty pair table standing for
// one of zeros; -1 when they agree.
template <typename Expected, typename Actual>
long first_difference(const Expected& expected, const Actual& actual, std::size_t size) {
    // A table that is not empty must hold at least size entries, since the indexing is unchecked.
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint64_t e = expected.empty() ? 0 : expected[i];
        const std::uint64_t a = actual.empty() ? 0 : actual[i];
        if (e != a) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// A negative index stands for a field without one and is left out of the message. The result is
// always a failure, to which callers may append detail.
inline ::testing::AssertionResult differ(const char* field, long at, std::uint64_t expected,
                                         std::uint64_t actual) {
    auto result = ::testing::AssertionFailure() << field;
    if (at >= 0) {
        result << "[" << at << "]";
    }
    return result << ": expected " << expected << ", got " << actual;
}

inline ::testing::AssertionResult same_bytes(const char* field,
                                             const std::vector<std::uint8_t>& expected,
                                             const std::vector<std::uint8_t>& actual) {
    // The sizes must agree first, because std::mismatch below walks actual for as many bytes as
    // expected has.
    if (expected.size() != actual.size()) {
        return differ(field, -1, expected.size(), actual.size()) << " bytes";
    }
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (mismatch.first != expected.end()) {
        const long at = mismatch.first - expected.begin();
        return differ(field, at, *mismatch.first, *mismatch.second);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test_counts_detail

// Field by field; names every field that differs, at its first difference.
// The edge bytes of no bytes are not compared, nor a pair table that one
// side left empty while the other holds only zeros.
inline ::testing::AssertionResult same_test_counts(const TestCounts& expected,
                                                   const TestCounts& actual) {
    using test_counts_detail::differ;
    using test_counts_detail::first_difference;
    using test_counts_detail::same_bytes;
    // May hold successes as well, since same_bytes results are added unconditionally; the last
    // loop skips them.
    std::vector<::testing::AssertionResult> found;
    // Everything is widened to one unsigned type so that a single loop can compare it; flags show
    // up as 0 or 1.
    const std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>> scalars[] = {
        {"begin", {expected.begin, actual.begin}},
        {"length", {expected.length, actual.length}},
        {"bit_mode", {expected.bit_mode, actual.bit_mode}},
        {"gap_closed", {expected.gap_closed, actual.gap_closed}},
        {"gap_lead", {expected.gap_lead, actual.gap_lead}},
        {"gap_trail", {expected.gap_trail, actual.gap_trail}},
        {"birthday_blocks", {expected.birthday_blocks, actual.birthday_blocks}},
        {"birthday_duplicates", {expected.birthday_duplicates, actual.birthday_duplicates}},
        {"birthday_bounded", {expected.birthday_bounded, actual.birthday_bounded}},
    };
    for (const auto& [field, values] : scalars) {
        if (values.first != values.second) {
            found.push_back(differ(field, -1, values.first, values.second));
        }
    }
    for (int r = 0; r < POSITION_PERIOD; ++r) {
        const long v = first_difference(expected.positions[r], actual.positions[r], 256);
        if (v >= 0) {
            found.push_back(differ("positions", r, expected.positions[r][v], actual.positions[r][v])
                            << " for byte " << v);
            // One wrong row is enough for the message; r is the offset modulo the period and v the
            // byte value.
            break;
        }
    }
    const long cell = first_difference(expected.pairs, actual.pairs, PAIR_CELLS);
    if (cell >= 0) {
        // The cell can differ while one table is empty, so the zero has to be substituted here too
        // before indexing.
        found.push_back(differ("pairs", cell, expected.pairs.empty() ? 0 : expected.pairs[cell],
                               actual.pairs.empty() ? 0 : actual.pairs[cell]));
    }
    const long gap = first_difference(expected.gaps, actual.gaps, GAP_CELLS);
    if (gap >= 0) {
        found.push_back(differ("gaps", gap, expected.gaps[gap], actual.gaps[gap]));
    }
    // If just one side is empty, the length entry has already reported it.
    if (expected.length > 0 && actual.length > 0) {
        if (expected.first_byte != actual.first_byte) {
            found.push_back(differ("first_byte", -1, expected.first_byte, actual.first_byte));
        }
        if (expected.last_byte != actual.last_byte) {
            found.push_back(differ("last_byte", -1, expected.last_byte, actual.last_byte));
        }
    }
    found.push_back(same_bytes("rank_bytes", expected.rank_bytes, actual.rank_bytes));
    for (std::size_t m = 0; m < expected.small_ranks.size(); ++m) {
        if (expected.small_ranks[m] != actual.small_ranks[m]) {
            found.push_back(differ("small_ranks", static_cast<int>(m), expected.small_ranks[m],
                                   actual.small_ranks[m]));
            break;
        }
    }
    for (std::size_t m = 0; m < expected.large_ranks.size(); ++m) {
        if (expected.large_ranks[m] != actual.large_ranks[m]) {
            found.push_back(differ("large_ranks", static_cast<int>(m), expected.large_ranks[m],
                                   actual.large_ranks[m]));
            break;
        }
    }
    // The reference never assigns birthday_lead, so the expected side is the field's initial
    // value.
    found.push_back(same_bytes("birthday_lead", expected.birthday_lead, actual.birthday_lead));
    found.push_back(same_bytes("birthday_trail", expected.birthday_trail, actual.birthday_trail));
    auto result = ::testing::AssertionSuccess();
    const char* separator = "";
    for (const auto& difference : found) {
        if (!difference) {
            // Only the first difference turns the success into a failure; replacing the result
            // again would drop the messages gathered so far. Two differences read as "length:
            // expected 5, got 4; gap_lead: expected 2, got 1".
            if (result) {
                result = ::testing::AssertionFailure();
            }
            result << separator << difference.message();
            separator = "; ";
        }
    }
    return result;
}

}  // namespace rngscan
