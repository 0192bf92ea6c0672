// Both layouts of the byte serial-correlation sums against the per-sample
// reference, and hence against each other.
#include "scan/kernels/serial_bytes.h"

#include <gtest/gtest.h>

#include <vector>

#include "scan/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

const KernelUnderTest KERNELS[] = {
    {"scan_serial_bytes", scan_serial_bytes, reference::serial_bytes, false},
    {"scan_serial_bytes_stream", scan_serial_bytes_stream, reference::serial_bytes, false},
};

TEST(SerialBytes, MatchesReferenceOverLengths) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::matches_reference_over_lengths(k));
    }
}

TEST(SerialBytes, MatchesReferenceWhenSplit) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::matches_reference_when_split(k));
    }
}

TEST(SerialBytes, StaysInsideGuardedBuffers) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(k));
    }
}

// A high byte is 255, not -1, and the entering last_sample is the left factor.
TEST(SerialBytes, HighByteAfterHighByte) {
    const std::uint8_t byte = 255;
    for (const KernelUnderTest& k : KERNELS) {
        accumulators = Accumulators{};
        accumulators.sum = 255.0;
        accumulators.sum_squares = 65025.0;
        accumulators.sum_products = 0.0;
        accumulators.last_sample = 255.0;
        k.kernel(&byte, 1);
        EXPECT_EQ(accumulators.sum, 510.0) << k.name;
        EXPECT_EQ(accumulators.sum_squares, 130050.0) << k.name;
        EXPECT_EQ(accumulators.sum_products, 65025.0) << k.name;
        EXPECT_EQ(accumulators.last_sample, 255.0) << k.name;
    }
    accumulators = Accumulators{};
}

// Entering totals chosen so that the buffer ends exactly on a large whole
// number, up to 2^53 itself, where every partial sum is still exact: a total
// kept in a narrower type, seeded into more than one lane, or a lane split
// that loses exactness before the limit shows up here.
TEST(SerialBytes, LargeTotalsStayExactUpTo2To53) {
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(4096 + 39, 3);
    for (const KernelUnderTest& k : KERNELS) {
        for (const std::uint64_t length : {1, 8, 31, 32, 33, 64, 100, 1024, 4096 + 39}) {
            Accumulators own{};
            own.last_sample = 200.0;
            reference::serial_bytes(own, bytes.data(), length);
            for (const double target : {0x1p40 + 3.0, 0x1p53}) {
                Accumulators start{};
                start.sum = target - own.sum;
                start.sum_squares = target - own.sum_squares;
                start.sum_products = target - own.sum_products;
                start.last_sample = 200.0;
                Accumulators expected = start;
                reference::serial_bytes(expected, bytes.data(), length);
                accumulators = start;
                k.kernel(bytes.data(), length);
                EXPECT_TRUE(same_accumulators(expected, accumulators))
                    << k.name << ", ending on " << target << ", length " << length;
            }
        }
    }
    accumulators = Accumulators{};
}

}  // namespace
}  // namespace rngscan
