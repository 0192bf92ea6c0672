/*
 * Holds four bit-mode kernels to the per-sample reference with the shared sweeps, then to totals
 * worked out by hand. Both kinds of test walk one table, so a kernel added there gets every check.
 * The hand-worked test passes its state through the global accumulators, so it sets them anew
 * before each call and clears them at the end.
 */
#include "scan/kernels/serial_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scan/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

// The scan_bits kernels are compared with both references run one after the other on the same
// record, so the ones count and the serial sums must both come out right.
void reference_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    reference::one_bits(acc, data, length);
    reference::serial_bits(acc, data, length);
}

const KernelUnderTest KERNELS[] = {
    {"scan_serial_bits", scan_serial_bits, reference::serial_bits, true},
    {"scan_serial_bits_stream", scan_serial_bits_stream, reference::serial_bits, true},
    {"scan_bits", scan_bits, reference_bits, true},
    {"scan_bits_stream", scan_bits_stream, reference_bits, true},
};

TEST(SerialBits, MatchesReferenceOverLengths) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::matches_reference_over_lengths(k));
    }
}

TEST(SerialBits, MatchesReferenceWhenSplit) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::matches_reference_when_split(k));
    }
}

TEST(SerialBits, StaysInsideGuardedBuffers) {
    for (const KernelUnderTest& k : KERNELS) {
        EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(k));
    }
}

std::vector<std::uint8_t> repeated(std::vector<std::uint8_t> unit, int times) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// Worked by hand, independent of the reference: where a bit 7 meets the next
// bit 0 (across bytes, pairs, lanes and groups) and where last_sample enters.
struct HandCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    double last_sample_before;
    // Checked against both sum and sum_squares, since a bit is its own square.
    double ones;
    // Pairs of neighbouring one bits, taken from bit 0 up to bit 7 of each byte, with
    // last_sample_before as the left neighbour of the first bit.
    double products;
    double last_sample_after;
};

// In 0x01 0x80 x 17 the entering one meets bit 0 of the first 0x01, which gives 1. Each of the 16
// joins between repeats puts bit 7 of 0x80 before bit 0 of 0x01, which gives 16 more.
const HandCase HAND_CASES[] = {
    {"0xFF after a one", {0xFF}, 1.0, 8, 8, 1.0},
    {"0xFF after a zero", {0xFF}, 0.0, 8, 7, 1.0},
    {"0x80 0x01", {0x80, 0x01}, 0.0, 2, 1, 0.0},
    {"0x01 0x80", {0x01, 0x80}, 0.0, 2, 0, 1.0},
    {"0x55 after a one", {0x55}, 1.0, 4, 1, 0.0},
    {"0x55 after a zero", {0x55}, 0.0, 4, 0, 0.0},
    {"0xAA after a one", {0xAA}, 1.0, 4, 0, 1.0},
    // Long enough for the vector groups: every 0x80 -> 0x01 step is one product.
    {"0x80 0x01 x 17", repeated({0x80, 0x01}, 17), 1.0, 34, 17, 0.0},
    {"0x01 0x80 x 17", repeated({0x01, 0x80}, 17), 1.0, 34, 1 + 16, 1.0},
    {"0xFF x 37 after a zero", repeated({0xFF}, 37), 0.0, 37 * 8, 37 * 8 - 1, 1.0},
    {"0x55 0xAA x 9", repeated({0x55, 0xAA}, 9), 1.0, 72, 1 + 8, 1.0},
};

TEST(SerialBits, HandWorkedCases) {
    for (const KernelUnderTest& k : KERNELS) {
        for (const HandCase& c : HAND_CASES) {
            accumulators = Accumulators{};
            // Sums that start above zero show whether a kernel adds to the entering totals or
            // replaces them.
            accumulators.sum = 5;
            accumulators.sum_squares = 5;
            accumulators.sum_products = 3;
            accumulators.last_sample = c.last_sample_before;
            k.kernel(c.bytes.data(), c.bytes.size());
            SCOPED_TRACE(std::string(k.name) + ", " + c.name);
            EXPECT_EQ(accumulators.sum, 5 + c.ones);
            EXPECT_EQ(accumulators.sum_squares, 5 + c.ones);
            EXPECT_EQ(accumulators.sum_products, 3 + c.products);
            EXPECT_EQ(accumulators.last_sample, c.last_sample_after);
        }
    }
    accumulators = Accumulators{};
}

}  // namespace
}  // namespace rngscan
