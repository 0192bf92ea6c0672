// The histogram kernel against the plain per-byte count.
#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

class ByteHistogram : public testing_support::EveryKernelSet {
  protected:
    KernelUnderTest under_test() const {
        return {"count_byte_histogram", kernels().count_byte_histogram, reference::byte_histogram,
                false};
    }
};
INSTANTIATE_TEST_SUITE_P(Kernels, ByteHistogram, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

::testing::AssertionResult matches_reference(KernelFn count, const Accumulators& start,
                                             const std::vector<std::uint8_t>& bytes) {
    Accumulators expected = start;
    Accumulators actual = start;
    reference::byte_histogram(expected, bytes.data(), bytes.size());
    count(actual, bytes.data(), bytes.size());
    return same_accumulators(expected, actual);
}

TEST_P(ByteHistogram, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(under_test()));
}

TEST_P(ByteHistogram, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(under_test()));
}

TEST_P(ByteHistogram, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(under_test()));
}

// A block of equal words that are one value in all but one byte must take the
// +2 path: a one-value test off by a byte would book it as copies of byte 0.
TEST_P(ByteHistogram, EqualWordsNearlyOneValue) {
    using Word = std::array<std::uint8_t, 8>;
    const std::vector<Word> words{
        {0x07, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3},
        {0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x07},
        {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    constexpr std::uint64_t length = 132;  // a whole block of equal words and a tail
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::vector<std::uint8_t> bytes(length);
        for (std::uint64_t i = 0; i < length; ++i) {
            bytes[i] = words[w][i % 8];
        }
        EXPECT_TRUE(matches_reference(kernels().count_byte_histogram, Accumulators{}, bytes))
            << "word " << w;
    }
}

// A run of one value broken by a single byte anywhere in it: a block taken as
// one value while any of its words differs books that byte as the run value.
TEST_P(ByteHistogram, OneByteBreaksARun) {
    constexpr std::uint64_t length = 3 * 128 + 5;
    for (const std::uint8_t run : {0x00, 0xA8, 0xFF}) {
        for (std::uint64_t at = 0; at < length; ++at) {
            std::vector<std::uint8_t> bytes(length, run);
            bytes[at] ^= 0x5A;
            EXPECT_TRUE(matches_reference(kernels().count_byte_histogram, Accumulators{}, bytes))
                << "run " << int{run} << ", broken at " << at;
        }
    }
}

// Each pattern gives some 16-bit sub-counter at least one count per word (the
// crowded ones nearly two), so a megabyte would wrap one several times over
// unless the kernel merged into the 64-bit counts along the way. The sums of
// a 0xFF run pass 2^32 within one merge.
TEST_P(ByteHistogram, MergesBeforeSubCountersWrap) {
    struct Pattern {
        const char* name;
        std::function<std::uint8_t(std::uint64_t)> byte;
    };
    // In every 128-byte block the pair at `position` is one-value zeros and
    // every other word has a zero at `position` too, but differs from its pair.
    const auto crowded = [](unsigned position) {
        return [position](std::uint64_t i) -> std::uint8_t {
            const unsigned word = i % 128 / 8;
            const unsigned byte = i % 8;
            if (word / 2 == position || byte == position) {
                return 0x00;
            }
            return byte == (position + 1) % 8 ? word : 0x11;
        };
    };
    const std::vector<std::uint8_t> random = testing_support::random_bytes((1 << 20) + 77, 9);
    const std::vector<Pattern> patterns{
        {"run of 0xFF", [](std::uint64_t) { return 0xFF; }},
        {"one-value pairs after a broken first pair",
         [](std::uint64_t i) { return i % 128 == 3 ? 0x01 : 0x00; }},
        {"crowded low position", crowded(0)},
        {"crowded high position", crowded(5)},
        {"equal pairs of distinct bytes",
         [](std::uint64_t i) { return static_cast<std::uint8_t>(0x40 + i % 8); }},
        {"unequal words sharing seven bytes",
         [](std::uint64_t i) { return static_cast<std::uint8_t>(i % 8 == 7 ? i / 8 % 2 : 0x5C); }},
        {"random", [&random](std::uint64_t i) { return random[i]; }},
    };
    for (const Pattern& pattern : patterns) {
        for (const std::uint64_t length : {std::uint64_t{1} << 20, (std::uint64_t{1} << 20) + 77}) {
            std::vector<std::uint8_t> bytes(length);
            for (std::uint64_t i = 0; i < length; ++i) {
                bytes[i] = pattern.byte(i);
            }
            EXPECT_TRUE(matches_reference(kernels().count_byte_histogram, Accumulators{}, bytes))
                << pattern.name << ", length " << length;
        }
    }
}

// Entering totals at and beyond 2^64, and counts whose low 32 bits are about
// to carry: the kernel adds its share to them in full width. The high bytes
// (all 6 or 7 modulo 8, so their weighted counts meet in the same lanes)
// carry out of 32 bits several times within one merge.
TEST_P(ByteHistogram, SumsStayExactBeyond64Bits) {
    const std::vector<std::uint8_t> highs = [] {
        constexpr std::array<std::uint8_t, 6> values{0xEE, 0xEF, 0xF6, 0xF7, 0xFE, 0xFF};
        std::vector<std::uint8_t> bytes(300000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = values[i % values.size()];
        }
        return bytes;
    }();
    const std::vector<std::uint8_t> random = testing_support::random_bytes(100003, 4);
    for (const Total base : {Total{0}, (Total{1} << 64) - 1, Total{1} << 100, ~Total{0} >> 1}) {
        for (const auto* bytes : {&highs, &random}) {
            Accumulators start{};
            start.sum = base;
            start.sum_squares = base + 3;
            for (std::uint64_t v = 0; v < start.counts.size(); ++v) {
                start.counts[v] = (std::uint64_t{1} << 40) - 1 - v;
            }
            EXPECT_TRUE(matches_reference(kernels().count_byte_histogram, start, *bytes))
                << "entering " << decimal(base);
        }
    }
}

}  // namespace
}  // namespace rngscan
