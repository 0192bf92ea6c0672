#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"

namespace rngscan {
namespace {

using testing_support::KernelUnderTest;

class MonteCarlo : public testing_support::EveryKernelSet {
  protected:
    KernelUnderTest under_test() const {
        return {"scan_monte_carlo", kernels().scan_monte_carlo, reference::monte_carlo, false};
    }
};
INSTANTIATE_TEST_SUITE_P(Kernels, MonteCarlo, testing_support::every_runnable_set(),
                         testing_support::kernel_set_name);

TEST_P(MonteCarlo, MatchesReferenceOverLengths) {
    EXPECT_TRUE(testing_support::matches_reference_over_lengths(under_test()));
}

TEST_P(MonteCarlo, MatchesReferenceWhenSplit) {
    EXPECT_TRUE(testing_support::matches_reference_when_split(under_test()));
}

TEST_P(MonteCarlo, StaysInsideGuardedBuffers) {
    EXPECT_TRUE(testing_support::stays_inside_guarded_buffers(under_test()));
}

using Group = std::array<std::uint8_t, MC_GROUP_SIZE>;

// Enters with `held` bytes already in the slots, scans `buffer` in one call
// and returns the record.
Accumulators scan_from(KernelFn scan, const std::vector<std::uint8_t>& held,
                       const std::vector<std::uint8_t>& buffer) {
    Accumulators acc{};
    for (std::uint8_t b : held) {
        acc.mc_group[acc.mc_fill++] = b;
    }
    scan(acc, buffer.data(), buffer.size());
    return acc;
}

// The decision on the one point under test, read back from a run whose other
// points are all zero bytes and so all inside.
std::int64_t inside_of_group(const Accumulators& acc, std::int64_t expected_points) {
    EXPECT_EQ(acc.mc_points, expected_points);
    return acc.mc_inside - (acc.mc_points - 1);
}

// Points at and next to the bound. 0x999999 and 0xCCCCCC are 3 and 4 times
// 0x333333, and 0xFFFFFF is 5 times it, so that point lies on the bound with
// both coordinates in play.
struct BoundaryCase {
    const char* name;
    Group group;
    std::int64_t inside;
};
const std::vector<BoundaryCase> boundary_cases{
    {"x on the bound", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 1},
    {"x on the bound, y one more", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01}, 0},
    {"y on the bound", {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 1},
    {"y on the bound, x one more", {0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF}, 0},
    {"both on the bound", {0x99, 0x99, 0x99, 0xCC, 0xCC, 0xCC}, 1},
    {"both, y one more", {0x99, 0x99, 0x99, 0xCC, 0xCC, 0xCD}, 0},
    {"both, x one more", {0x99, 0x99, 0x9A, 0xCC, 0xCC, 0xCC}, 0},
    {"all 0xFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
    {"zeros", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 1},
};

TEST_P(MonteCarlo, BoundaryPointsDecideAlikeOnEveryRoad) {
    for (const BoundaryCase& c : boundary_cases) {
        SCOPED_TRACE(c.name);
        // First point of a long buffer.
        std::vector<std::uint8_t> long_buffer(600, 0);
        std::copy(c.group.begin(), c.group.end(), long_buffer.begin());
        EXPECT_EQ(inside_of_group(scan_from(kernels().scan_monte_carlo, {}, long_buffer), 100),
                  c.inside);

        // Completed from three bytes held over from the previous call.
        std::vector<std::uint8_t> rest(600 + 3, 0);
        std::copy(c.group.begin() + 3, c.group.end(), rest.begin());
        const std::vector<std::uint8_t> held(c.group.begin(), c.group.begin() + 3);
        EXPECT_EQ(inside_of_group(scan_from(kernels().scan_monte_carlo, held, rest), 101),
                  c.inside);

        // Alone in a buffer too short for a vector step.
        const std::vector<std::uint8_t> alone(c.group.begin(), c.group.end());
        EXPECT_EQ(inside_of_group(scan_from(kernels().scan_monte_carlo, {}, alone), 1), c.inside);

        // Fed one byte per call, gathered in the slots.
        Accumulators acc{};
        for (std::uint8_t b : c.group) {
            kernels().scan_monte_carlo(acc, &b, 1);
        }
        EXPECT_EQ(inside_of_group(acc, 1), c.inside);
    }
}

// Each point of a buffer of zero points, in turn, is made the one under test:
// every lane of the first, the interior and the last vector step, and the
// single points after them, for every point count up to beyond a whole
// unrolled round (four steps of four points) with steps on both sides of it.
TEST_P(MonteCarlo, BoundaryPointsDecideAlikeInEveryLane) {
    constexpr std::size_t max_points = 64;
    for (const BoundaryCase& c : boundary_cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t held : {0, 4}) {
            // Held bytes are completed by a zero point ahead of the buffer's own.
            const std::size_t lead = held == 0 ? 0 : MC_GROUP_SIZE - held;
            for (std::size_t points = 1; points <= max_points; ++points) {
                for (std::size_t k = 0; k < points; ++k) {
                    // Two spare bytes stay behind in the slots.
                    std::vector<std::uint8_t> buffer(lead + points * MC_GROUP_SIZE + 2, 0);
                    std::copy(c.group.begin(), c.group.end(),
                              buffer.begin() + lead + k * MC_GROUP_SIZE);
                    const Accumulators acc = scan_from(kernels().scan_monte_carlo,
                                                       std::vector<std::uint8_t>(held), buffer);
                    const auto expected_points = static_cast<std::int64_t>(points + (lead != 0));
                    ASSERT_EQ(inside_of_group(acc, expected_points), c.inside)
                        << "held " << held << ", " << points << " points, point " << k;
                    ASSERT_EQ(acc.mc_fill, 2);
                }
            }
        }
    }
}

// The largest y with x * x + y * y <= (2^24 - 1)^2.
std::uint64_t highest_inside(std::uint64_t x) {
    constexpr std::uint64_t radius_squared = ((1ULL << 24) - 1) * ((1ULL << 24) - 1);
    const std::uint64_t room = radius_squared - x * x;
    auto y = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(room)));
    while (y * y > room) {
        --y;
    }
    while ((y + 1) * (y + 1) <= room) {
        ++y;
    }
    return y;
}

void append_point(std::vector<std::uint8_t>& bytes, std::uint64_t x, std::uint64_t y) {
    for (const std::uint64_t c : {x, y}) {
        bytes.push_back(static_cast<std::uint8_t>(c >> 16));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
}

// The last point inside and the first outside above every x that is a
// multiple of 4096 or one less (the edges of any grid a kernel may sort the
// points by first), and the same with x and y swapped: every one is decided
// by its lowest bits, on every road.
TEST_P(MonteCarlo, PointsBesideTheBoundAtEveryGridEdge) {
    std::vector<std::uint8_t> bytes;
    std::int64_t inside = 0;
    for (std::uint64_t edge = 0; edge <= (1ULL << 24); edge += 4096) {
        for (const std::uint64_t x : {edge - 1, edge}) {
            if (x >= (1ULL << 24)) {
                continue;
            }
            const std::uint64_t y = highest_inside(x);
            append_point(bytes, x, y);
            append_point(bytes, y, x);
            inside += 2;
            if (y + 1 < (1ULL << 24)) {
                append_point(bytes, x, y + 1);
                append_point(bytes, y + 1, x);
            }
        }
    }
    const auto points = static_cast<std::int64_t>(bytes.size() / MC_GROUP_SIZE);
    for (const std::size_t held : {0, 2}) {
        SCOPED_TRACE(held);
        const std::vector<std::uint8_t> slots(bytes.begin(), bytes.begin() + held);
        const std::vector<std::uint8_t> rest(bytes.begin() + held, bytes.end());
        const Accumulators acc = scan_from(kernels().scan_monte_carlo, slots, rest);
        EXPECT_EQ(acc.mc_points, points);
        EXPECT_EQ(acc.mc_inside, inside);
        if (acc.mc_inside == inside) {
            continue;
        }
        for (std::size_t at = 0; at < bytes.size(); at += MC_GROUP_SIZE) {
            const std::vector<std::uint8_t> one(bytes.begin() + at,
                                                bytes.begin() + at + MC_GROUP_SIZE);
            const Accumulators single = scan_from(kernels().scan_monte_carlo, {}, one);
            Accumulators expected{};
            reference::monte_carlo(expected, one.data(), one.size());
            ASSERT_EQ(single.mc_inside, expected.mc_inside) << "point at byte " << at;
        }
    }
}

TEST_P(MonteCarlo, RemainderWaitsInTheSlots) {
    struct Case {
        std::vector<std::uint8_t> held;
        std::int64_t points;
        std::int32_t fill;
    };
    const std::vector<Case> cases{
        {{}, 6, 1},                  // one vector step and two single points, one byte left
        {{0xA1, 0xA2, 0xA3}, 6, 4},  // completed group, one step and one point, four left
    };
    std::vector<std::uint8_t> buffer(37);
    for (std::size_t k = 0; k < buffer.size(); ++k) {
        buffer[k] = static_cast<std::uint8_t>(0xC0 + k);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.size());
        const Accumulators acc = scan_from(kernels().scan_monte_carlo, c.held, buffer);
        EXPECT_EQ(acc.mc_points, c.points);
        ASSERT_EQ(acc.mc_fill, c.fill);
        for (std::int32_t j = 0; j < c.fill; ++j) {
            EXPECT_EQ(acc.mc_group[j], buffer[buffer.size() - c.fill + j]) << "slot " << j;
        }
    }
}

}  // namespace
}  // namespace rngscan
