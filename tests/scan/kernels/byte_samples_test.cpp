// The fused byte-mode kernel against the per-sample rules it takes over:
// Monte Carlo points, histogram and serial products.
#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "support/guarded_buffer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::GuardedBuffer;
using testing_support::KernelUnderTest;

void reference_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    reference::monte_carlo(acc, data, length);
    reference::byte_histogram(acc, data, length);
    reference::serial_bytes(acc, data, length);
}

class ByteSamples : public testing_support::EveryKernelSet {
  protected:
    KernelUnderTest under_test() const {
        return {"scan_byte_samples", kernels().scan_byte_samples, reference_byte_samples, false};
    }
};
INSTANTIATE_TEST_SUITE_P(Kernels, ByteSamples, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

TEST_P(ByteSamples, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(under_test()));
}

TEST_P(ByteSamples, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(under_test()));
}

TEST_P(ByteSamples, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(under_test()));
}

// Enters with `fill` bytes in the Monte Carlo slots.
Accumulators entering_with_fill(unsigned fill) {
    Accumulators start{};
    start.sum_products = Total{1} << 64;
    start.last_sample = 201;
    for (unsigned i = 0; i < fill; ++i) {
        start.mc_group[i] = 0xF0 + i;
    }
    start.mc_fill = static_cast<std::int32_t>(fill);
    return start;
}

// The block-paced Monte Carlo steps stop by the buffer's end, not the last
// block's: only some pairings of entering fill and length put a step within 4
// bytes of the end, so every fill meets every length here, flush against an
// unreadable page on both sides.
TEST_P(ByteSamples, StaysInsideGuardedBuffersFromEveryFill) {
    constexpr std::uint64_t longest = 1100;
    GuardedBuffer guarded(longest);
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(longest, 6);
    for (std::uint64_t length = 0; length <= longest; ++length) {
        for (unsigned fill = 0; fill < MC_GROUP_SIZE; ++fill) {
            const Accumulators start = entering_with_fill(fill);
            Accumulators expected = start;
            reference_byte_samples(expected, bytes.data(), length);
            for (const bool at_end : {true, false}) {
                Accumulators actual = start;
                kernels().scan_byte_samples(actual,
                                            at_end ? guarded.place_at_end(bytes.data(), length)
                                                   : guarded.place_at_start(bytes.data(), length),
                                            length);
                ASSERT_TRUE(same_accumulators(expected, actual))
                    << "length " << length << ", entering fill " << fill
                    << (at_end ? ", ending at a guard page" : ", after a guard page");
            }
        }
    }
}

// Buffers of several histogram sections, cut just around a section's end, of
// the largest bytes and of random ones, entering with every Monte Carlo fill:
// the serial lane sums are folded once per section and the Monte Carlo steps
// are paced by the blocks across section ends, so a fold too late or a step
// lost or taken twice at a section's end shows up here.
TEST_P(ByteSamples, MatchesReferenceAcrossSections) {
    constexpr std::uint64_t section = std::uint64_t{1} << 18;
    const std::vector<std::uint8_t> highs(3 * section + 200, 0xFF);
    const std::vector<std::uint8_t> random = testing_support::random_bytes(3 * section + 200, 5);
    for (const auto* bytes : {&highs, &random}) {
        for (const std::uint64_t length : {section - 1, section, section + 1, section + 129,
                                           2 * section + 7, 3 * section + 200}) {
            for (unsigned fill = 0; fill < MC_GROUP_SIZE; ++fill) {
                Accumulators expected = entering_with_fill(fill);
                Accumulators actual = expected;
                reference_byte_samples(expected, bytes->data(), length);
                kernels().scan_byte_samples(actual, bytes->data(), length);
                EXPECT_TRUE(same_accumulators(expected, actual))
                    << (bytes == &highs ? "0xFF" : "random") << ", length " << length
                    << ", entering fill " << fill;
            }
        }
    }
}

}  // namespace
}  // namespace rngscan
