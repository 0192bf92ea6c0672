// The statistics on small inputs run through the reference rules, and on long
// inputs whose accumulators are filled from their invariants.
#include "stats/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/accumulators.h"
#include "scan/reference.h"

namespace rngscan {
namespace {

Results statistics_of(const std::vector<std::uint8_t>& bytes, bool bit_mode) {
    Accumulators acc = reference::scan_input(bytes.data(), bytes.size(), bit_mode);
    return compute_statistics(acc, bit_mode);
}

// As the CSV record prints a value.
std::string printed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::vector<std::uint8_t> ascending_bytes() {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// A long run of one byte value, filled in as the scan would leave it.
Accumulators constant_bytes(std::uint8_t value, std::uint64_t length) {
    const std::uint64_t v = value;
    Accumulators acc{};
    acc.total_samples = length;
    acc.counts[value] = length;
    acc.sum = Total{v} * length;
    acc.sum_squares = Total{v * v} * length;
    acc.sum_products = Total{v * v} * (length - 1);
    acc.first_sample = value;
    acc.last_sample = value;
    const std::uint64_t x = v * 65536 + v * 256 + v;
    const bool inside = x * x + x * x <= 281474943156225;
    acc.mc_points = static_cast<std::int64_t>(length / 6);
    acc.mc_inside = inside ? acc.mc_points : 0;
    acc.mc_fill = static_cast<std::int32_t>(length % 6);
    for (int i = 0; i < acc.mc_fill; ++i) {
        acc.mc_group[i] = value;
    }
    return acc;
}

// A long run of bytes 0x00 (bit 0) or 0xFF (bit 1) in bit mode.
Accumulators constant_bits(int bit, std::uint64_t byte_count) {
    const std::uint8_t byte = bit != 0 ? 0xFF : 0x00;
    Accumulators acc = constant_bytes(byte, byte_count);
    const std::uint64_t samples = 8 * byte_count;
    const auto b = static_cast<std::uint64_t>(bit);
    acc.total_samples = samples;
    acc.counts = {};
    acc.counts[1] = b * samples;
    acc.sum = b * samples;
    acc.sum_squares = b * samples;
    acc.sum_products = b * (samples - 1);
    acc.first_sample = bit;
    acc.last_sample = static_cast<std::uint32_t>(bit);
    return acc;
}

TEST(Statistics, EmptyInputGivesNegativeNaNs) {
    for (const bool bit_mode : {false, true}) {
        SCOPED_TRACE(bit_mode ? "bit mode" : "byte mode");
        Accumulators acc{};
        const Results res = compute_statistics(acc, bit_mode);
        for (const double v : {res.entropy, res.chi_square, res.mean, res.monte_carlo_pi}) {
            EXPECT_TRUE(std::isnan(v) && std::signbit(v)) << v;
        }
        const int value_count = bit_mode ? 2 : 256;
        for (int i = 0; i < value_count; ++i) {
            EXPECT_TRUE(std::isnan(res.probabilities[i]) && std::signbit(res.probabilities[i]))
                << "value " << i;
        }
        EXPECT_EQ(res.data_sum, 0.0);
        EXPECT_EQ(res.serial_correlation, SERIAL_UNDEFINED);
        EXPECT_EQ(acc.counts[0], 0u);
    }
}

TEST(Statistics, PrintedValuesOfSmallInputs) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool bit_mode;
        const char *entropy, *chi_square, *mean, *monte_carlo_pi, *serial_correlation;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"ascending 0..255", ascending_bytes(), false,
         "8.000000", "0.000000", "127.500000", "2.857143", "0.976654"},
        {"bits of 0,0,0,255,255,255", {0, 0, 0, 255, 255, 255}, true,
         "1.000000", "0.000000", "0.500000", "4.000000", "0.916667"},
        {"1000 bytes of 200", std::vector<std::uint8_t>(1000, 200), false,
         "0.000000", "255000.000000", "200.000000", "0.000000", "-100000.000000"},
        {"one byte", {65}, false,
         "0.000000", "255.000000", "65.000000", "-nan", "-100000.000000"},
        {"bits of 0x55 repeated", std::vector<std::uint8_t>(600, 0x55), true,
         "1.000000", "0.000000", "0.500000", "4.000000", "-1.000000"},
        // Three values once each: chi-square sum(c^2)/E - N = 256 - 3; the
        // circular products 10*20 + 20*30 + 30*10 give (3300 - 3600) / (4200 - 3600).
        {"10,20,30", {10, 20, 30}, false,
         "1.584963", "253.000000", "20.000000", "-nan", "-0.500000"},
        // 14 zero bits and 2 one bits, first and last: 2 * 36 / 8; (16 - 4) / (32 - 4).
        {"bits of 0x01,0x80", {0x01, 0x80}, true,
         "0.543564", "9.000000", "0.125000", "-nan", "0.428571"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Results res = statistics_of(c.bytes, c.bit_mode);
        EXPECT_EQ(printed(res.entropy), c.entropy);
        EXPECT_EQ(printed(res.chi_square), c.chi_square);
        EXPECT_EQ(printed(res.mean), c.mean);
        EXPECT_EQ(printed(res.monte_carlo_pi), c.monte_carlo_pi);
        EXPECT_EQ(printed(res.serial_correlation), c.serial_correlation);
    }
}

TEST(Statistics, ExactValues) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool bit_mode;
        double Results::*field;
        double expected;
    };
    const std::vector<Case> cases{
        {"ascending chi-square", ascending_bytes(), false, &Results::chi_square, 0.0},
        {"ascending mean", ascending_bytes(), false, &Results::mean, 127.5},
        {"ascending data sum", ascending_bytes(), false, &Results::data_sum, 32640.0},
        {"one byte chi-square", {65}, false, &Results::chi_square, 255.0},
        {"one byte entropy", {65}, false, &Results::entropy, 0.0},
        {"0x55 chi-square", std::vector<std::uint8_t>(600, 0x55), true, &Results::chi_square, 0.0},
        {"0x55 mean", std::vector<std::uint8_t>(600, 0x55), true, &Results::mean, 0.5},
        {"0x55 serial", std::vector<std::uint8_t>(600, 0x55), true, &Results::serial_correlation,
         -1.0},
        {"0x55 data sum", std::vector<std::uint8_t>(600, 0x55), true, &Results::data_sum, 2400.0},
        {"10,20,30 serial", {10, 20, 30}, false, &Results::serial_correlation, -0.5},
        // 49 * (1 / 49) is not 1: the mean is a true division.
        {"49 bytes of 1 mean", std::vector<std::uint8_t>(49, 1), false, &Results::mean, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statistics_of(c.bytes, c.bit_mode).*c.field, c.expected) << c.name;
    }
}

TEST(Statistics, TooFewBytesForAMonteCarloPointGiveANegativeNaN) {
    const Results res = statistics_of({1, 2, 3, 4, 5}, false);
    EXPECT_TRUE(std::isnan(res.monte_carlo_pi) && std::signbit(res.monte_carlo_pi));
    EXPECT_EQ(res.mean, 3.0);
}

TEST(Statistics, CompletesZeroBitCountAndWrapAroundProductOnce) {
    Accumulators bits =
        reference::scan_input(std::vector<std::uint8_t>{0x01, 0x80}.data(), 2, true);
    compute_statistics(bits, true);
    EXPECT_EQ(bits.counts[0], 14u);
    EXPECT_EQ(bits.counts[1], 2u);
    EXPECT_TRUE(bits.sum_products == 1);  // 0 during the scan, plus last 1 * first 1

    Accumulators bytes =
        reference::scan_input(std::vector<std::uint8_t>{10, 20, 30}.data(), 3, false);
    compute_statistics(bytes, false);
    EXPECT_TRUE(bytes.sum_products == 1100);  // 800 during the scan, plus 30 * 10
    EXPECT_EQ(bytes.counts[0], 0u);
}

// Every sample equal: no serial correlation, also where sum * sum is not exact
// and so leaves the rounded denominator non-zero (123456789 bytes of 77, or as
// many one bits as in 123456789 bytes of 0xFF).
TEST(Statistics, AllSamplesEqualLeaveSerialCorrelationUndefined) {
    struct Case {
        const char* name;
        Accumulators acc;
        bool bit_mode;
        bool square_inexact;
    };
    const std::vector<Case> cases{
        {"123456789 bytes of 77", constant_bytes(77, 123456789), false, true},
        {"2^30 bytes of 255", constant_bytes(255, 1ULL << 30), false, false},
        {"1000 bytes of 1", constant_bytes(1, 1000), false, false},
        {"123456789 bytes of 0xFF in bit mode", constant_bits(1, 123456789), true, true},
        {"123456789 bytes of 0x00 in bit mode", constant_bits(0, 123456789), true, false},
        {"one 0xFF byte in bit mode", constant_bits(1, 1), true, false},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        const auto sum = static_cast<double>(c.acc.sum);
        const auto rounded_square = static_cast<Total>(sum * sum);
        ASSERT_EQ(rounded_square != c.acc.sum * c.acc.sum, c.square_inexact);
        EXPECT_EQ(compute_statistics(c.acc, c.bit_mode).serial_correlation, SERIAL_UNDEFINED);
    }
}

// One 78 before 123456789 bytes of 77: the circular sums give the exact
// numerator -1 and denominator N - 1, but sum^2 = 9506172831^2 rounds down by
// 1217, which the fused forms keep: (1217 - 1) / (N - 1 + 1217). Unfused
// products would round that away as well and give 0.
TEST(Statistics, NearlyConstantLongInputUsesTheFusedForms) {
    const double n = 123456790.0;
    const std::uint64_t count = 123456790;
    Accumulators acc{};
    acc.total_samples = count;
    acc.counts[77] = count - 1;
    acc.counts[78] = 1;
    acc.sum = Total{77} * count + 1;
    acc.sum_squares = Total{5929} * count + 155;
    acc.sum_products = 78 * 77 + Total{5929} * (count - 2);
    acc.first_sample = 78;
    acc.last_sample = 77;
    const Results res = compute_statistics(acc, false);
    EXPECT_EQ(res.serial_correlation, 1216.0 / (n - 1.0 + 1217.0));
    EXPECT_EQ(printed(res.serial_correlation), "0.000010");
}

// Whole periods of a short pattern of values near 255: the coefficient does not
// depend on the number of periods, (k * sp - s^2) / (k * sq - s^2) over one
// period. Past 2^53 the totals are no longer doubles, and rounding them while
// summing would be magnified by the cancellation; rounded once from the exact
// totals they print the exact coefficient at every size.
TEST(Statistics, PeriodicInputPrintsItsExactCoefficientAtEverySize) {
    const std::vector<std::vector<std::uint32_t>> patterns{
        {255, 254, 255, 253, 255},
        {250, 255, 251, 254, 252},
        {255, 255, 254, 253, 255},
    };
    for (const auto& pattern : patterns) {
        const std::uint64_t k = pattern.size();
        Total s = 0, sq = 0, sp = 0;
        for (std::uint64_t i = 0; i < k; ++i) {
            s += pattern[i];
            sq += pattern[i] * pattern[i];
            sp += pattern[i] * pattern[(i + 1) % k];
        }
        const auto numerator =
            static_cast<long double>(static_cast<__int128>(k * sp) - static_cast<__int128>(s * s));
        const auto denominator =
            static_cast<long double>(static_cast<__int128>(k * sq) - static_cast<__int128>(s * s));
        const std::string exact = printed(static_cast<double>(numerator / denominator));
        // 10^9 bytes, and 145,000,000,005 bytes, where the squares pass 2^53.
        for (const std::uint64_t periods : {std::uint64_t{200000000}, std::uint64_t{29000000001}}) {
            Accumulators acc{};
            acc.total_samples = periods * k;
            for (const std::uint32_t v : pattern) {
                acc.counts[v] += periods;
            }
            acc.sum = s * periods;
            acc.sum_squares = sq * periods;
            // During the scan every neighbour pair but the closing one.
            acc.sum_products = sp * periods - pattern[k - 1] * pattern[0];
            acc.first_sample = static_cast<std::int32_t>(pattern[0]);
            acc.last_sample = pattern[k - 1];
            SCOPED_TRACE(::testing::Message()
                         << "pattern from " << pattern[0] << ", " << periods << " periods");
            EXPECT_EQ(printed(compute_statistics(acc, false).serial_correlation), exact);
        }
    }
}

}  // namespace
}  // namespace rngscan
