// The byte serial products against the per-sample reference.
#include "scan/kernels/serial_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scan/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

const KernelUnderTest SERIAL{"scan_serial_bytes", scan_serial_bytes, reference::serial_bytes,
                             false};

TEST(SerialBytes, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(SERIAL));
}

TEST(SerialBytes, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(SERIAL));
}

TEST(SerialBytes, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(SERIAL));
}

// A high byte is 255, not -1, and the entering last_sample is the left factor.
TEST(SerialBytes, HighByteAfterHighByte) {
    const std::uint8_t byte = 255;
    Accumulators acc{};
    acc.sum_products = 7;
    acc.last_sample = 255;
    scan_serial_bytes(acc, &byte, 1);
    EXPECT_TRUE(acc.sum_products == 7 + 65025);
    EXPECT_EQ(acc.last_sample, 255u);
}

// Entering totals at and beyond 2^64 and a long run of the largest products:
// a lane or a per-call sum that wraps, or a total kept narrower than the
// entering one, shows up here.
TEST(SerialBytes, ProductsStayExactBeyond64Bits) {
    const std::vector<std::uint8_t> highs(300000, 0xFF);
    const std::vector<std::uint8_t> random = testing_support::random_bytes(100003, 4);
    for (const Total base : {Total{0}, (Total{1} << 53) - 1, Total{1} << 64, ~Total{0} >> 1}) {
        for (const auto* bytes : {&highs, &random}) {
            Accumulators expected{};
            expected.sum_products = base;
            expected.last_sample = 201;
            Accumulators actual = expected;
            reference::serial_bytes(expected, bytes->data(), bytes->size());
            scan_serial_bytes(actual, bytes->data(), bytes->size());
            EXPECT_TRUE(same_accumulators(expected, actual)) << "entering " << decimal(base);
        }
    }
}

}  // namespace
}  // namespace rngscan
