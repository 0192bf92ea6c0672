#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

class ScanBits : public testing_support::EveryKernelSet {
  protected:
    KernelUnderTest under_test() const {
        return {"scan_bits", kernels().scan_bits, reference::bits, true};
    }
};
INSTANTIATE_TEST_SUITE_P(Kernels, ScanBits, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

TEST_P(ScanBits, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(under_test()));
}

TEST_P(ScanBits, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(under_test()));
}

TEST_P(ScanBits, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(under_test()));
}

std::vector<std::uint8_t> repeated(std::vector<std::uint8_t> unit, int times) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// Worked by hand, independent of the reference: where a bit 7 meets the next
// bit 0 (across bytes, words and vectors) and where last_sample enters.
struct HandCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t last_sample_before;
    std::uint64_t ones;
    std::uint64_t products;
    std::uint32_t last_sample_after;
};

const HandCase HAND_CASES[] = {
    {"0xFF after a one", {0xFF}, 1, 8, 8, 1},
    {"0xFF after a zero", {0xFF}, 0, 8, 7, 1},
    {"0x80 0x01", {0x80, 0x01}, 0, 2, 1, 0},
    {"0x01 0x80", {0x01, 0x80}, 0, 2, 0, 1},
    {"0x55 after a one", {0x55}, 1, 4, 1, 0},
    {"0x55 after a zero", {0x55}, 0, 4, 0, 0},
    {"0xAA after a one", {0xAA}, 1, 4, 0, 1},
    // Long enough for the vector paths: every 0x80 -> 0x01 step is one product.
    {"0x80 0x01 x 77", repeated({0x80, 0x01}, 77), 1, 154, 77, 0},
    {"0x01 0x80 x 77", repeated({0x01, 0x80}, 77), 1, 154, 1 + 76, 1},
    {"0xFF x 301 after a zero", repeated({0xFF}, 301), 0, 301 * 8, 301 * 8 - 1, 1},
    {"0x55 0xAA x 99", repeated({0x55, 0xAA}, 99), 1, 792, 1 + 98, 1},
};

TEST_P(ScanBits, HandWorkedCases) {
    for (const HandCase& c : HAND_CASES) {
        Accumulators acc{};
        acc.counts[1] = 5;
        acc.sum = 5;
        acc.sum_squares = 5;
        acc.sum_products = 3;
        acc.last_sample = c.last_sample_before;
        kernels().scan_bits(acc, c.bytes.data(), c.bytes.size());
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acc.counts[1], 5 + c.ones);
        EXPECT_TRUE(acc.sum == 5 + c.ones);
        EXPECT_TRUE(acc.sum_squares == 5 + c.ones);
        EXPECT_TRUE(acc.sum_products == 3 + c.products);
        EXPECT_EQ(acc.last_sample, c.last_sample_after);
    }
}

// Two one bits among zeros, the first at every bit position of a buffer that
// takes the first word, two eight-vector blocks, a single vector, a word and
// single bytes, and at distances around the word, vector and block widths:
// only neighbours are a pair, wherever they fall, and the entering one meets
// bit 0 alone. Worked out by hand.
TEST_P(ScanBits, OnlyNeighbouringOnesPairAtEveryPosition) {
    constexpr std::uint64_t length = 8 + 2 * 256 + 32 + 8 + 5;
    constexpr std::uint64_t bits = 8 * length;
    std::vector<std::uint8_t> bytes(length, 0);
    const auto flip = [&](std::uint64_t bit) {
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    };
    for (const std::uint64_t distance : {1, 2, 63, 64, 65, 255, 256, 257, 2047, 2048, 2049}) {
        for (std::uint64_t j = 0; j + distance < bits; ++j) {
            flip(j);
            flip(j + distance);
            Accumulators acc{};
            acc.last_sample = 1;
            kernels().scan_bits(acc, bytes.data(), length);
            const std::uint64_t pairs = (j == 0 ? 1 : 0) + (distance == 1 ? 1 : 0);
            const std::uint32_t last = j + distance == bits - 1 ? 1 : 0;
            ASSERT_TRUE(acc.counts[1] == 2 && acc.sum == 2 && acc.sum_squares == 2 &&
                        acc.sum_products == pairs && acc.last_sample == last)
                << "ones at bits " << j << " and " << j + distance << ": " << acc.counts[1]
                << " ones, " << decimal(acc.sum_products) << " pairs, last sample "
                << acc.last_sample;
            flip(j);
            flip(j + distance);
        }
    }
}

// Two ones a distance of 1 or 2 apart across every byte boundary (so across
// every word, vector and block boundary, wherever the kernel puts them) of a
// buffer long enough for the head, two blocks and a tail of every kernel, at
// every alignment up to 32: only the neighbours are a pair.
TEST_P(ScanBits, OnesAcrossEveryByteBoundaryAtEveryAlignment) {
    constexpr std::uint64_t length = 32 + 2 * 512 + 3 * 8 + 5;
    std::vector<std::uint8_t> storage(length + 32, 0);
    for (std::uint64_t offset = 0; offset < 32; ++offset) {
        std::uint8_t* bytes = storage.data() + offset;
        const auto flip = [&](std::uint64_t bit) {
            bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        };
        for (const std::uint64_t distance : {1, 2}) {
            for (std::uint64_t boundary = 8; boundary + distance <= 8 * length; boundary += 8) {
                const std::uint64_t first = boundary - 1;
                flip(first);
                flip(first + distance);
                Accumulators acc{};
                kernels().scan_bits(acc, bytes, length);
                const std::uint64_t pairs = distance == 1 ? 1 : 0;
                const std::uint32_t last = first + distance == 8 * length - 1 ? 1 : 0;
                ASSERT_TRUE(acc.counts[1] == 2 && acc.sum_products == pairs &&
                            acc.last_sample == last)
                    << "offset " << offset << ", ones at bits " << first << " and "
                    << first + distance << ": " << acc.counts[1] << " ones, "
                    << decimal(acc.sum_products) << " pairs, last sample " << acc.last_sample;
                flip(first);
                flip(first + distance);
            }
        }
    }
}

}  // namespace
}  // namespace rngscan
