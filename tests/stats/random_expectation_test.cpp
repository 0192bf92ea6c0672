// The expected entropy of random data against every sequence of small cases
// and a high-precision figure, and the deviations against hand-built results.
#include "stats/random_expectation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "stats/p_values.h"

namespace rngscan {
namespace {

// The plug-in entropy averaged over all values^samples sequences.
double enumerated_entropy(int values, int samples) {
    std::uint64_t sequences = 1;
    for (int i = 0; i < samples; ++i) {
        sequences *= static_cast<std::uint64_t>(values);
    }
    double total = 0.0;
    std::vector<int> counts(values);
    for (std::uint64_t s = 0; s < sequences; ++s) {
        std::fill(counts.begin(), counts.end(), 0);
        std::uint64_t rest = s;
        for (int i = 0; i < samples; ++i) {
            counts[rest % values] += 1;
            rest /= values;
        }
        double h = 0.0;
        for (const int c : counts) {
            if (c > 0) {
                const double q = static_cast<double>(c) / samples;
                h -= q * std::log2(q);
            }
        }
        total += h;
    }
    return total / static_cast<double>(sequences);
}

TEST(ExpectedRandomEntropy, MatchesEverySequenceOfSmallCases) {
    struct Case {
        int values;
        int samples;
    };
    const Case cases[] = {{2, 1}, {2, 2}, {2, 3},   {2, 7},   {2, 16}, {3, 5},
                          {4, 8}, {5, 6}, {256, 1}, {256, 2}, {16, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples of " << c.values << " values");
        EXPECT_NEAR(expected_random_entropy(c.samples, c.values),
                    enumerated_entropy(c.values, c.samples), 1e-12);
    }
}

// 8 - 255 / (2 ln 2 1024) = 7.820 to first order; the binomial sum, taken
// to 50 digits, gives 7.80875657117361.
TEST(ExpectedRandomEntropy, KibibyteOfRandomBytes) {
    const double h = expected_random_entropy(1024, 256);
    EXPECT_NEAR(h, 7.82, 0.015);
    EXPECT_NEAR(h, 7.80875657117361, 1e-12);
    // Likewise 20000 bytes (7.990782864347541) and 2000 bits (0.9996392360111463).
    EXPECT_NEAR(expected_random_entropy(20000, 256), 7.990782864347541, 1e-12);
    EXPECT_NEAR(expected_random_entropy(2000, 2), 0.9996392360111463, 1e-13);
}

// Where the binomial sum gives way to the series, n (log2 V - E[H]) ln 2 is
// (V - 1) / 2 plus terms of order V^2 / n: it must move smoothly, and be
// close to (V - 1) / 2, on both sides.
TEST(ExpectedRandomEntropy, SumAndSeriesAgreeWhereTheyMeet) {
    for (const int values : {2, 256}) {
        SCOPED_TRACE(values);
        const std::uint64_t limit = static_cast<std::uint64_t>(values) * 100000;
        std::vector<double> scaled;
        for (const std::uint64_t n : {limit - values, limit, limit + values, limit + 2 * values}) {
            const double bias = std::log2(values) - expected_random_entropy(n, values);
            scaled.push_back(bias * static_cast<double>(n) * 0.6931471805599453);
        }
        for (const double s : scaled) {
            EXPECT_NEAR(s, (values - 1) * 0.5, 1e-4 * values);
        }
        for (std::size_t i = 1; i < scaled.size(); ++i) {
            EXPECT_NEAR(scaled[i], scaled[i - 1], 1e-7 * values);
        }
    }
}

// The bias falls below the spacing of doubles near 8 only past 2^50 samples.
TEST(ExpectedRandomEntropy, LongInputsApproachTheMaximumFromBelow) {
    double previous = 0.0;
    for (const std::uint64_t n :
         {std::uint64_t{1} << 20, std::uint64_t{1} << 33, std::uint64_t{1} << 50}) {
        const double h = expected_random_entropy(n, 256);
        EXPECT_LT(h, 8.0);
        EXPECT_GT(h, previous);
        previous = h;
    }
    EXPECT_EQ(expected_random_entropy(UINT64_MAX, 256), 8.0);
    EXPECT_TRUE(std::isnan(expected_random_entropy(0, 256)));
}

// Results of n random-looking samples: every statistic at its expectation.
Results random_like(std::uint64_t samples, bool bit_mode) {
    const int values = bit_mode ? 2 : 256;
    const double k = values - 1.0;
    Results r;
    r.entropy = expected_random_entropy(samples, values);
    const double wh = 2.0 / (9.0 * k);
    r.chi_square = k * std::pow(1.0 - wh, 3.0);
    r.mean = k * 0.5;
    r.monte_carlo_pi = 4.0 * MC_INSIDE_PROBABILITY;
    r.serial_correlation = 0.0;
    return r;
}

// Each statistic moved by one standard deviation of n samples, one at a time.
TEST(RandomDeviations, OneStandardDeviationReadsAsOne) {
    for (const bool bit_mode : {false, true}) {
        SCOPED_TRACE(bit_mode ? "bits" : "bytes");
        const std::uint64_t bytes = 6 << 20;
        const double n = bit_mode ? bytes * 8.0 : bytes;
        const double v = bit_mode ? 2.0 : 256.0;
        const Results base = random_like(static_cast<std::uint64_t>(n), bit_mode);
        const RandomDeviations zero = random_deviations(base, bytes, bit_mode);
        for (const double z : {zero.entropy, zero.chi_square, zero.mean, zero.monte_carlo,
                               zero.serial_correlation}) {
            EXPECT_NEAR(z, 0.0, 1e-6);
        }
        Results r = base;
        r.entropy -= std::sqrt(2.0 * (v - 1.0)) / (2.0 * n * std::log(2.0));
        r.mean += std::sqrt((v * v - 1.0) / 12.0 / n);
        const double p = MC_INSIDE_PROBABILITY;
        r.monte_carlo_pi += 4.0 * std::sqrt(p * (1.0 - p) / (bytes / 6.0));
        r.serial_correlation = -1.0 / std::sqrt(n);
        const RandomDeviations d = random_deviations(r, bytes, bit_mode);
        EXPECT_NEAR(d.entropy, -1.0, 1e-6);
        EXPECT_NEAR(d.mean, 1.0, 1e-9);
        EXPECT_NEAR(d.monte_carlo, 1.0, 1e-6);
        EXPECT_NEAR(d.serial_correlation, -1.0, 1e-12);
    }
}

// The chi-square whose exact upper tail is the normal upper tail of z reads
// as about z: closely with 255 degrees of freedom, fairly with one (whose
// transform cannot go below -1.65, so only z >= 0 is asked of it).
TEST(RandomDeviations, ChiSquareReadsAsTheNormalDeviateOfItsTail) {
    struct Case {
        bool bit_mode;
        double z;
        double tolerance;
    };
    const Case cases[] = {{false, -3.0, 0.01}, {false, -1.0, 0.01}, {false, 0.0, 0.01},
                          {false, 2.0, 0.01},  {false, 4.0, 0.02},  {true, 0.0, 0.05},
                          {true, 1.0, 0.05},   {true, 3.0, 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bit_mode ? "bits, z " : "bytes, z ") << c.z);
        const double degrees = c.bit_mode ? 1.0 : 255.0;
        const double tail =
            c.z >= 0.0 ? 0.5 * normal_two_sided(c.z) : 1.0 - 0.5 * normal_two_sided(c.z);
        double lo = 0.0;
        double hi = 10.0 * degrees + 100.0;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (regularized_gamma(0.5 * degrees, 0.5 * mid).upper > tail ? lo : hi) = mid;
        }
        Results r = random_like(1 << 20, c.bit_mode);
        r.chi_square = 0.5 * (lo + hi);
        EXPECT_NEAR(random_deviations(r, 1 << 20, c.bit_mode).chi_square, c.z, c.tolerance);
    }
}

TEST(RandomDeviations, UndefinedWhereThereIsNothingToMeasure) {
    const RandomDeviations empty = random_deviations(Results{}, 0, false);
    for (const double z : {empty.entropy, empty.chi_square, empty.mean, empty.monte_carlo,
                           empty.serial_correlation}) {
        EXPECT_TRUE(std::isnan(z));
    }
    Results r = random_like(5, false);
    r.serial_correlation = SERIAL_UNDEFINED;
    const RandomDeviations short_input = random_deviations(r, 5, false);
    EXPECT_TRUE(std::isnan(short_input.monte_carlo));  // five bytes make no point
    EXPECT_TRUE(std::isnan(short_input.serial_correlation));
    EXPECT_TRUE(std::isfinite(short_input.mean));
}

}  // namespace
}  // namespace rngscan
