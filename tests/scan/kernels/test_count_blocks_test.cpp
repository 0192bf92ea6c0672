// Each set's per-block kernel of the order tests' counts, through
// gather_test_counts, against the byte-by-byte reference: every start
// modulo the block and every misalignment, lengths around the block, gaps
// crossing blocks, counters that wrap, and blocks flush against an
// unreadable page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/kernels/kernel_set.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/test_counts.h"
#include "scan/test_counts_reference.h"
#include "support/guarded_buffer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::NamedContent;

class TestCountBlocks : public testing_support::EveryKernelSet {
  protected:
    // The counts of `length` bytes at `data`, the input's bytes from
    // `begin` on, gathered in one call with this set's kernel.
    TestCounts gathered(const std::uint8_t* data, std::uint64_t length,
                        std::uint64_t begin = 0) const {
        TestCounts counts;
        reset_test_counts(counts, begin, false);
        gather_test_counts(counts, data, length, false, kernels());
        settle_test_counts(counts);
        return counts;
    }
};
INSTANTIATE_TEST_SUITE_P(Kernels, TestCountBlocks, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

// Bytes below 16 everywhere in a block (every bit of its mask), none, one per
// block at every place, and at the ends of blocks; and the usual kinds.
std::vector<NamedContent> low_byte_contents(std::size_t length) {
    std::vector<NamedContent> kinds = testing_support::content_kinds(length, 5);
    std::vector<std::uint8_t> low = testing_support::random_bytes(length, 6);
    std::vector<std::uint8_t> sparse = low;
    std::vector<std::uint8_t> edges = low;
    for (std::size_t i = 0; i < length; ++i) {
        low[i] %= 16;
        sparse[i] = i % 67 == 0 ? static_cast<std::uint8_t>(i % 16) : sparse[i] | 0x10;
        edges[i] = i % 64 == 0 || i % 64 == 63 || i % 64 == 15 ? 0x0F : edges[i] | 0x10;
    }
    kinds.push_back({"all below 16", low});
    kinds.push_back({"one below 16 in 67", sparse});
    kinds.push_back({"below 16 at block edges", edges});
    return kinds;
}

TEST_P(TestCountBlocks, MatchesTheReferenceAtEveryStartAndAlignment) {
    constexpr std::uint64_t longest = 4 * 64 + 17;
    std::vector<std::uint8_t> storage(longest + 64 + 8);
    for (const NamedContent& content : low_byte_contents(longest)) {
        for (const std::uint64_t length : {0, 1, 7, 8, 63, 64, 65, 71, 127, 128, 129, 200, 273}) {
            for (std::uint64_t offset = 0; offset < 64; ++offset) {
                std::uint8_t* data = storage.data() + offset;
                std::copy(content.bytes.begin(), content.bytes.begin() + length, data);
                const TestCounts expected = reference::test_counts(data, length, false);
                // The same bytes as the input's first, in one call, and
                // after a first call of `offset % 9` bytes, which moves the
                // kernel's blocks against the memory's alignment.
                const std::uint64_t head = std::min(length, offset % 9);
                TestCounts two;
                reset_test_counts(two, 0, false);
                gather_test_counts(two, data, head, false, kernels());
                gather_test_counts(two, data + head, length - head, false, kernels());
                settle_test_counts(two);
                for (const TestCounts* actual : {&two}) {
                    ASSERT_TRUE(same_test_counts(expected, *actual))
                        << content.name << ", length " << length << ", offset " << offset;
                }
                ASSERT_TRUE(same_test_counts(expected, gathered(data, length)))
                    << content.name << ", length " << length << ", offset " << offset;
            }
        }
    }
}

// One pair more often than an 8-bit lane holds, at each lane or all of them:
// the wraps the kernel notes must add up exactly.
TEST_P(TestCountBlocks, CountersThatWrapAddUpExactly) {
    const std::uint64_t length = 3 * 8 * 256 * 64 + 5;
    for (const std::uint64_t lane : {0, 2, 4, 6, 8}) {
        std::vector<std::uint8_t> bytes = testing_support::random_bytes(length, 9 + lane);
        for (std::uint64_t i = lane % 8; i + 1 < length; i += lane == 8 ? 2 : 8) {
            bytes[i] = 0x03;
            bytes[i + 1] = 0x22;
        }
        EXPECT_TRUE(same_test_counts(reference::test_counts(bytes.data(), length, false),
                                     gathered(bytes.data(), length)))
            << (lane == 8 ? std::string("every lane") : "lane " + std::to_string(lane / 2));
    }
}

TEST_P(TestCountBlocks, ReadsOnlyTheBuffersBytes) {
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(600, 12);
    for (std::uint64_t length = 0; length <= bytes.size(); length += 1 + length / 16) {
        testing_support::GuardedBuffer guarded(length);
        const TestCounts expected = reference::test_counts(bytes.data(), length, false);
        EXPECT_TRUE(same_test_counts(expected,
                                     gathered(guarded.place_at_end(bytes.data(), length), length)))
            << length << " bytes ending at a guard page";
        EXPECT_TRUE(same_test_counts(
            expected, gathered(guarded.place_at_start(bytes.data(), length), length)))
            << length << " bytes after a guard page";
    }
}

}  // namespace
}  // namespace rngscan
