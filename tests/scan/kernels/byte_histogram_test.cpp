// The histogram kernel against the plain per-byte count.
#include "scan/kernels/byte_histogram.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "scan/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

const KernelUnderTest kHistogram{"count_byte_histogram", count_byte_histogram,
                                 reference::byte_histogram, false};

TEST(ByteHistogram, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(kHistogram));
}

TEST(ByteHistogram, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(kHistogram));
}

TEST(ByteHistogram, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(kHistogram));
}

// Equal word pairs that are one value in all but one byte must take the +2
// path: a one-value test off by a byte would book them as sixteen copies of
// byte 0. The sweep contents hold no such words.
TEST(ByteHistogram, EqualWordsNearlyOneValue) {
    using Word = std::array<std::uint8_t, 8>;
    const std::vector<Word> words{
        {0x07, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3},
        {0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x07},
        {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    constexpr std::uint64_t length = 132;  // two blocks and a tail
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::vector<std::uint8_t> bytes(length);
        std::vector<std::uint64_t> expected(256, 0);
        for (std::uint64_t i = 0; i < length; ++i) {
            bytes[i] = words[w][i % 8];
            expected[bytes[i]] += 1;
        }
        Accumulators acc{};
        count_byte_histogram(acc, bytes.data(), length);
        const std::vector<std::uint64_t> actual(acc.counts.begin(), acc.counts.end());
        EXPECT_EQ(actual, expected) << "word " << w;
    }
}

}  // namespace
}  // namespace rngscan
