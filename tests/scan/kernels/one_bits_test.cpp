/*
 * Holds count_one_bits to the per-sample reference, through the shared sweeps and in one fixed
 * case at an odd address. That case runs the kernel on the global accumulators, which it sets
 * before the call and clears after it.
 */
#include "scan/kernels/one_bits.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "scan/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

const KernelUnderTest ONE_BITS{"count_one_bits", count_one_bits, reference::one_bits, true};

TEST(CountOneBits, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(ONE_BITS));
}

TEST(CountOneBits, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(ONE_BITS));
}

TEST(CountOneBits, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(ONE_BITS));
}

// Mapped buffers begin one byte past an aligned address; the 128-byte blocks
// must read them without faulting and count every byte once.
TEST(CountOneBits, CountsBufferStartingOnePastAlignedAddress) {
    // 639 bytes: four whole 128-byte blocks, then 127 bytes left over, which is fifteen groups of
    // 8 and 7 single bytes.
    constexpr std::uint64_t length = 4 * 128 + 15 * 8 + 7;
    alignas(32) static std::uint8_t storage[length + 32];
    const auto bytes = testing_support::random_bytes(length, 3);
    std::copy(bytes.begin(), bytes.end(), storage + 1);

    Accumulators expected{};
    // A count other than zero on entry exposes a kernel that overwrites the total instead of
    // adding to it.
    expected.counts[1] = 1000;
    reference::one_bits(expected, storage + 1, length);
    accumulators = Accumulators{};
    accumulators.counts[1] = 1000;
    count_one_bits(storage + 1, length);
    EXPECT_TRUE(same_accumulators(expected, accumulators));
    accumulators = Accumulators{};
}

}  // namespace
}  // namespace rngscan
