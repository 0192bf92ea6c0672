// The byte serial products against the per-sample reference.
#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

class SerialBytes : public testing_support::EveryKernelSet {
  protected:
    KernelUnderTest under_test() const {
        return {"scan_serial_bytes", kernels().scan_serial_bytes, reference::serial_bytes, false};
    }
};
INSTANTIATE_TEST_SUITE_P(Kernels, SerialBytes, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

TEST_P(SerialBytes, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(under_test()));
}

TEST_P(SerialBytes, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(under_test()));
}

TEST_P(SerialBytes, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(under_test()));
}

// A high byte is 255, not -1, and the entering last_sample is the left factor.
TEST_P(SerialBytes, HighByteAfterHighByte) {
    const std::uint8_t byte = 255;
    Accumulators acc{};
    acc.sum_products = 7;
    acc.last_sample = 255;
    kernels().scan_serial_bytes(acc, &byte, 1);
    EXPECT_TRUE(acc.sum_products == 7 + 65025);
    EXPECT_EQ(acc.last_sample, 255u);
}

// Entering totals at and beyond 2^64 and a long run of the largest products:
// a lane or a per-call sum that wraps, or a total kept narrower than the
// entering one, shows up here.
TEST_P(SerialBytes, ProductsStayExactBeyond64Bits) {
    const std::vector<std::uint8_t> highs(300000, 0xFF);
    const std::vector<std::uint8_t> random = testing_support::random_bytes(100003, 4);
    for (const Total base : {Total{0}, (Total{1} << 53) - 1, Total{1} << 64, ~Total{0} >> 1}) {
        for (const auto* bytes : {&highs, &random}) {
            Accumulators expected{};
            expected.sum_products = base;
            expected.last_sample = 201;
            Accumulators actual = expected;
            reference::serial_bytes(expected, bytes->data(), bytes->size());
            kernels().scan_serial_bytes(actual, bytes->data(), bytes->size());
            EXPECT_TRUE(same_accumulators(expected, actual)) << "entering " << decimal(base);
        }
    }
}

// Four MiB of 0xFF: about 2^38 of products, so 32-bit lane sums kept for the
// whole call would wrap in any layout of up to 64 lanes, and so would sums
// folded too late. Entering at 2^64 - 1, the total must also carry past 64
// bits. Worked out, not taken from the reference.
TEST_P(SerialBytes, LongRunOfLargestProductsFoldsItsLaneSums) {
    constexpr std::uint64_t length = (std::uint64_t{4} << 20) + 3;
    const std::vector<std::uint8_t> highs(length, 0xFF);
    constexpr Total entering = ~std::uint64_t{0};
    Accumulators acc{};
    acc.sum_products = entering;
    acc.last_sample = 201;
    kernels().scan_serial_bytes(acc, highs.data(), length);
    const Total expected = entering + 201 * 255 + Total{length - 1} * 255 * 255;
    EXPECT_TRUE(acc.sum_products == expected)
        << decimal(acc.sum_products) << " instead of " << decimal(expected);
    EXPECT_EQ(acc.last_sample, 255u);
}

// Two non-zero bytes among zeros, the first at every position of a buffer
// that takes whole iterations, single steps and a masked last step, and at
// distances around the vector and iteration widths: only neighbours make a
// product, and the entering sample meets byte 0 alone. Worked out by hand.
TEST_P(SerialBytes, OnlyNeighboursMakeProductsAtEveryPosition) {
    constexpr std::uint64_t length = 700;
    constexpr std::uint32_t first = 0xC3;
    constexpr std::uint32_t second = 0xFE;
    constexpr std::uint32_t entering = 3;
    std::vector<std::uint8_t> bytes(length, 0);
    for (const std::uint64_t distance : {1, 2, 31, 32, 33, 64, 127, 128, 129}) {
        for (std::uint64_t i = 0; i + distance < length; ++i) {
            bytes[i] = first;
            bytes[i + distance] = second;
            Accumulators acc{};
            acc.last_sample = entering;
            kernels().scan_serial_bytes(acc, bytes.data(), length);
            const Total expected =
                (i == 0 ? entering * first : 0) + (distance == 1 ? first * second : 0);
            const std::uint32_t last = i + distance == length - 1 ? second : 0;
            ASSERT_TRUE(acc.sum_products == expected && acc.last_sample == last)
                << "bytes at " << i << " and " << i + distance << ": " << decimal(acc.sum_products)
                << " instead of " << decimal(expected) << ", last sample " << acc.last_sample;
            bytes[i] = 0;
            bytes[i + distance] = 0;
        }
    }
}

}  // namespace
}  // namespace rngscan
