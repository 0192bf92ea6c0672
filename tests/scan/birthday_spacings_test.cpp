// Duplicate spacings against a plain computation with std::sort, on random
// blocks and on blocks that send the keys down the radix sort.
#include "scan/birthday_spacings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::random_bytes;

using Block = std::vector<std::uint8_t>;

std::uint64_t plain_duplicates(const Block& block) {
    std::vector<std::uint32_t> points(BIRTHDAY_POINTS);
    for (int i = 0; i < BIRTHDAY_POINTS; ++i) {
        const std::uint8_t* b = block.data() + 4 * i;
        points[i] =
            std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    }
    std::sort(points.begin(), points.end());
    std::vector<std::uint32_t> spacings(BIRTHDAY_POINTS);
    spacings[0] = points[0];
    for (int i = 1; i < BIRTHDAY_POINTS; ++i) {
        spacings[i] = points[i] - points[i - 1];
    }
    std::sort(spacings.begin(), spacings.end());
    std::uint64_t duplicates = 0;
    for (int i = 1; i < BIRTHDAY_POINTS; ++i) {
        duplicates += spacings[i] == spacings[i - 1];
    }
    return duplicates;
}

Block of_points(const std::vector<std::uint32_t>& points) {
    Block block(BIRTHDAY_BLOCK_BYTES);
    for (int i = 0; i < BIRTHDAY_POINTS; ++i) {
        for (int j = 0; j < 4; ++j) {
            block[4 * i + j] = static_cast<std::uint8_t>(points[i] >> (24 - 8 * j));
        }
    }
    return block;
}

// Points from `random`, shaped by `shape`.
template <typename Shape>
Block shaped(std::uint64_t seed, Shape shape) {
    const Block random = random_bytes(BIRTHDAY_BLOCK_BYTES, seed);
    std::vector<std::uint32_t> points(BIRTHDAY_POINTS);
    for (int i = 0; i < BIRTHDAY_POINTS; ++i) {
        std::uint32_t value = 0;
        for (int j = 0; j < 4; ++j) {
            value = value << 8 | random[4 * i + j];
        }
        points[i] = shape(value, i);
    }
    return of_points(points);
}

TEST(BirthdaySpacings, BlocksAgainstPlainSort) {
    struct Case {
        std::string name;
        Block block;
    };
    std::vector<Case> cases;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        cases.push_back(
            {"random " + std::to_string(seed), random_bytes(BIRTHDAY_BLOCK_BYTES, seed)});
    }
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const std::string s = std::to_string(seed);
        // Every spacing 2^20, the points in a shuffled order (an odd factor
        // permutes the residues modulo 4096).
        const std::uint32_t factor = 2 * static_cast<std::uint32_t>(seed) + 1237;
        cases.push_back({"lattice " + s, shaped(seed, [factor](std::uint32_t, int i) {
                             return (static_cast<std::uint32_t>(i) * factor & 0xFFF) << 20;
                         })});
        // Spacings of multiples of 256: many repeats, few of them alike in a bucket.
        cases.push_back({"multiples of 256 " + s,
                         shaped(seed, [](std::uint32_t value, int) { return value & ~0xFFu; })});
        cases.push_back({"multiples of 2^16 " + s,
                         shaped(seed, [](std::uint32_t value, int) { return value & ~0xFFFFu; })});
        // Points in one bucket, or in few.
        cases.push_back({"one bucket " + s, shaped(seed, [](std::uint32_t value, int) {
                             return 0x12300000u | (value & 0xFFFFF);
                         })});
        cases.push_back({"small values " + s,
                         shaped(seed, [](std::uint32_t value, int) { return value >> 12; })});
        cases.push_back({"sixteen buckets " + s, shaped(seed, [](std::uint32_t value, int) {
                             return (value & 0xF0000000u) | (value & 0xFFFFF);
                         })});
        // Random but for ten equal points: a bucket one too full.
        cases.push_back({"ten equal points " + s, shaped(seed, [](std::uint32_t value, int i) {
                             return i < 10 ? 0x80000000u : value;
                         })});
    }
    cases.push_back({"zeros", Block(BIRTHDAY_BLOCK_BYTES, 0)});
    cases.push_back({"0xFF", Block(BIRTHDAY_BLOCK_BYTES, 0xFF)});
    cases.push_back(
        {"alternating 0x55 0xAA", testing_support::content_kinds(BIRTHDAY_BLOCK_BYTES)[8].bytes});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(birthday_duplicates(c.block.data()), plain_duplicates(c.block));
    }
    // The lattice: a zero spacing, then 4095 equal ones. Zeros: 4096 zero spacings.
    EXPECT_EQ(birthday_duplicates(cases[40].block.data()), BIRTHDAY_POINTS - 2);
    EXPECT_EQ(birthday_duplicates(Block(BIRTHDAY_BLOCK_BYTES, 0).data()), BIRTHDAY_POINTS - 1);
}

// What the birthday test takes for granted: about four repeats a block.
TEST(BirthdaySpacings, RandomBlocksAverageFourRepeats) {
    constexpr std::uint64_t BLOCKS = 1024;
    const Block bytes = random_bytes(BLOCKS * BIRTHDAY_BLOCK_BYTES, 77);
    std::uint64_t total = 0;
    for (std::uint64_t b = 0; b < BLOCKS; ++b) {
        total += birthday_duplicates(bytes.data() + b * BIRTHDAY_BLOCK_BYTES);
    }
    // Poisson(4096): four standard deviations either way.
    EXPECT_NEAR(static_cast<double>(total), 4.0 * BLOCKS, 4 * 64.0);
}

}  // namespace
}  // namespace rngscan
