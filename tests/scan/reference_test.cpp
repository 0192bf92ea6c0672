// The reference rules on hand-worked inputs, and add_first_sample against them.
#include "reference.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/accumulators.h"

namespace rngscan {
namespace {

// The squares add up to 100 + 400 + 900 = 1400 and the products of neighbours to 10 * 20 + 20 * 30
// = 800. A Monte Carlo group takes six bytes, so these three stay pending in mc_fill and no point
// is booked.
TEST(Reference, ByteModeWorkedExample) {
    const std::vector<std::uint8_t> bytes{10, 20, 30};
    const Accumulators acc = reference::scan_input(bytes.data(), bytes.size(), false);
    EXPECT_EQ(acc.total_samples, 3u);
    EXPECT_EQ(acc.counts[10], 1u);
    EXPECT_EQ(acc.counts[20], 1u);
    EXPECT_EQ(acc.counts[30], 1u);
    EXPECT_TRUE(acc.sum == 60);
    EXPECT_TRUE(acc.sum_squares == 1400);
    EXPECT_TRUE(acc.sum_products == 800);
    EXPECT_EQ(acc.first_sample, 10);
    EXPECT_EQ(acc.last_sample, 30u);
    EXPECT_EQ(acc.mc_fill, 3);
    EXPECT_EQ(acc.mc_points, 0);
}

// Samples run from bit 0 up, so the ones of 0x01 and 0x80 are samples 0 and 15. The first and last
// samples are both 1, yet no two ones are neighbours and sum_products stays 0.
TEST(Reference, BitModeWorkedExample) {
    const std::vector<std::uint8_t> bytes{0x01, 0x80};
    const Accumulators acc = reference::scan_input(bytes.data(), bytes.size(), true);
    EXPECT_EQ(acc.total_samples, 16u);
    EXPECT_EQ(acc.counts[1], 2u);
    // Bit mode books only the ones; the 14 zeros follow from total_samples less counts[1].
    EXPECT_EQ(acc.counts[0], 0u);
    EXPECT_TRUE(acc.sum == 2);
    EXPECT_TRUE(acc.sum_squares == 2);
    EXPECT_TRUE(acc.sum_products == 0);
    EXPECT_EQ(acc.first_sample, 1);
    EXPECT_EQ(acc.last_sample, 1u);
}

TEST(Reference, BitSevenMeetsBitZeroOfTheNextByte) {
    const std::vector<std::uint8_t> bytes{0x81, 0x81};
    const Accumulators acc = reference::scan_input(bytes.data(), bytes.size(), true);
    EXPECT_TRUE(acc.sum_products == 1);  // only bit 7 of byte 0 times bit 0 of byte 1
}

TEST(Reference, MonteCarloGroupsAndBound) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::int64_t points, inside;
        std::int32_t fill;
    };
    // Three bytes make each coordinate, and a point is inside while the sum of the squares is at
    // most 0xFFFFFF squared: (0xFFFFFF, 0) still counts, and a 1 in the second coordinate tips it
    // out. Eight bytes give one point and leave a fill of 2.
    const std::vector<Case> cases{
        {{}, 0, 0, 0},
        {{1}, 0, 0, 1},
        {{1, 2, 3, 4, 5}, 0, 0, 5},
        {{0, 0, 0, 0, 0, 0}, 1, 1, 0},
        {{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 1, 1, 0},  // exactly on the bound
        {{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01}, 1, 0, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 0, 0},
        {{0, 0, 0, 0, 0, 0, 7, 7}, 1, 1, 2},
    };
    for (const Case& c : cases) {
        const Accumulators acc = reference::scan_input(c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ(acc.mc_points, c.points) << c.bytes.size() << " bytes";
        EXPECT_EQ(acc.mc_inside, c.inside) << c.bytes.size() << " bytes";
        EXPECT_EQ(acc.mc_fill, c.fill) << c.bytes.size() << " bytes";
    }
}

TEST(AddFirstSample, MatchesTheReferenceForEveryByteInBothModes) {
    for (const bool bit_mode : {false, true}) {
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
        // loop.
        for (int v = 0; v < 256; ++v) {
            Accumulators expected{};
            reference::add_first_sample(expected, static_cast<std::uint8_t>(v), bit_mode);
            Accumulators actual{};
            // Unqualified, this is the function from core/accumulators.h, not the reference one.
            add_first_sample(actual, static_cast<std::uint8_t>(v), bit_mode);
            EXPECT_TRUE(same_accumulators(expected, actual))
                << "value " << v << (bit_mode ? " bit mode" : " byte mode");
        }
    }
}

}  // namespace
}  // namespace rngscan
