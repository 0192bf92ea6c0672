#include "scan/kernels/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "scan/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

const KernelUnderTest kernel{"scan_monte_carlo", scan_monte_carlo, reference::monte_carlo, false};

TEST(MonteCarlo, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(kernel));
}

TEST(MonteCarlo, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(kernel));
}

TEST(MonteCarlo, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(kernel));
}

using Group = std::array<std::uint8_t, MC_GROUP_SIZE>;

// Enters with `held` bytes already in the slots, scans `buffer` in one call
// and returns the record.
Accumulators scan_from(const std::vector<std::uint8_t>& held,
                       const std::vector<std::uint8_t>& buffer) {
    Accumulators acc{};
    for (std::uint8_t b : held) {
        acc.mc_group[acc.mc_fill++] = b;
    }
    scan_monte_carlo(acc, buffer.data(), buffer.size());
    return acc;
}

// The decision on the one point under test, read back from a run whose other
// points are all zero bytes and so all inside.
std::int64_t inside_of_group(const Accumulators& acc, std::int64_t expected_points) {
    EXPECT_EQ(acc.mc_points, expected_points);
    return acc.mc_inside - (acc.mc_points - 1);
}

TEST(MonteCarlo, BoundaryPointsDecideAlikeOnEveryRoad) {
    struct Case {
        const char* name;
        Group group;
        std::int64_t inside;
    };
    const std::vector<Case> cases{
        {"on the bound", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 1},
        {"on the bound, y first", {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 1},
        {"just outside", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01}, 0},
        {"all 0xFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"zeros", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read straight from a long buffer.
        std::vector<std::uint8_t> long_buffer(600, 0);
        std::copy(c.group.begin(), c.group.end(), long_buffer.begin());
        EXPECT_EQ(inside_of_group(scan_from({}, long_buffer), 100), c.inside);

        // Completed from three bytes held over from the previous call.
        std::vector<std::uint8_t> rest(600 + 3, 0);
        std::copy(c.group.begin() + 3, c.group.end(), rest.begin());
        const std::vector<std::uint8_t> held(c.group.begin(), c.group.begin() + 3);
        EXPECT_EQ(inside_of_group(scan_from(held, rest), 101), c.inside);

        // Gathered byte by byte in a short buffer.
        std::vector<std::uint8_t> short_buffer(36, 0);
        std::copy(c.group.begin(), c.group.end(), short_buffer.begin());
        EXPECT_EQ(inside_of_group(scan_from({}, short_buffer), 6), c.inside);
    }
}

TEST(MonteCarlo, SmallestBulkBufferLeavesTheRightRemainder) {
    struct Case {
        std::vector<std::uint8_t> held;
        std::int64_t points;
        std::int32_t fill;
    };
    const std::vector<Case> cases{
        {{}, 6, 1},                  // five points read straight, one from the 7-byte tail
        {{0xA1, 0xA2, 0xA3}, 6, 4},  // completed group, four straight, one from the tail
    };
    std::vector<std::uint8_t> buffer(37);
    for (std::size_t k = 0; k < buffer.size(); ++k) {
        buffer[k] = static_cast<std::uint8_t>(0xC0 + k);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.size());
        const Accumulators acc = scan_from(c.held, buffer);
        EXPECT_EQ(acc.mc_points, c.points);
        ASSERT_EQ(acc.mc_fill, c.fill);
        for (std::int32_t j = 0; j < c.fill; ++j) {
            EXPECT_EQ(acc.mc_group[j], buffer[buffer.size() - c.fill + j]) << "slot " << j;
        }
    }
}

}  // namespace
}  // namespace rngscan
