// The chi-square tail for 1 and 255 degrees of freedom at known points.
#include "stats/chi_square_probability.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "stats/chi_square_reference.h"

namespace rngscan {
namespace {

TEST(ChiSquareProbability, KnownValues) {
    struct Case {
        double chi_square;
        bool bit_mode;
        double expected;  // to about ten significant digits
    };
    const std::vector<Case> cases{
        {1.0, true, 0.3173105077},      {3.841, true, 0.05001368407},
        {3.99, true, 0.04577106403},  // h just below 1: first polynomial
        {4.0, true, 0.04550026592},   // h exactly 1: second polynomial
        {6.635, true, 0.009999420566},  {35.9, true, 2.089332818e-09},
        {200.0, false, 0.9954254427},   {220.0, false, 0.9448823906},
        {255.0, false, 0.4882225179},   {293.25, false, 0.0499909872},
        {330.5, false, 0.001002478525},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(compute_chi_square_probability(c.chi_square, c.bit_mode), c.expected,
                    1e-9 * c.expected)
            << c.chi_square << (c.bit_mode ? " bit mode" : " byte mode");
    }
}

TEST(ChiSquareProbability, ExactValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double chi_square;
        bool bit_mode;
        double expected;
    };
    const std::vector<Case> cases{
        {0.0, true, 1.0},  {0.0, false, 1.0},  {nan, true, 1.0},     {-nan, true, 1.0},
        {nan, false, 1.0}, {-nan, false, 1.0}, {-3.0, false, 1.0},   {36.0, true, 0.0},
        {36.5, true, 0.0}, {1e6, true, 0.0},   {1000.0, false, 0.0}, {1e6, false, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_chi_square_probability(c.chi_square, c.bit_mode), c.expected)
            << c.chi_square << (c.bit_mode ? " bit mode" : " byte mode");
    }
}

// 40 is the last chi-square summed directly; just above it the series is
// built in log space, which lands about 3e-9 lower.
TEST(ChiSquareProbability, SeriesFormsMeetAtForty) {
    EXPECT_NEAR(compute_chi_square_probability(40.0, false), 0.9999999997, 1e-10);
    EXPECT_NEAR(compute_chi_square_probability(40.000001, false), 0.9999999968, 1e-10);
}

// The polynomial's error is not clamped away: a tiny chi-square lands above 1.
TEST(ChiSquareProbability, SmallByteChiSquareExceedsOne) {
    EXPECT_NEAR(compute_chi_square_probability(0.5, false) - 1.0, 1.4e-10, 0.05e-10);
}

// The log-gammas are tabled once; the sums must stay those of the loop that
// built them term by term. Every chi-square from the seam at 40 on is summed
// in log space: a dense grid over what byte segments give (the terms start to
// vanish near 1000), the doubles next to 40, and random doubles up to infinity.
TEST(ChiSquareProbability, TabledLogGammasGiveTheLoopsBits) {
    std::vector<double> arguments;
    constexpr int GRID = 1000000;
    for (int i = 0; i <= GRID; ++i) {
        arguments.push_back(40.0 + 960.0 * i / GRID);
    }
    double above = 40.0, below = 40.0;
    for (int i = 0; i < 1000; ++i) {
        above = std::nextafter(above, 100.0);
        below = std::nextafter(below, 0.0);
        arguments.push_back(above);
        arguments.push_back(below);
    }
    std::mt19937_64 rng(3);
    const std::uint64_t forty = std::bit_cast<std::uint64_t>(40.0);
    const std::uint64_t infinity = std::bit_cast<std::uint64_t>(HUGE_VAL);
    for (int i = 0; i < 200000; ++i) {
        arguments.push_back(std::bit_cast<double>(forty + rng() % (infinity - forty + 1)));
    }
    int mismatches = 0;
    for (const double x : arguments) {
        const double expected = reference::chi_square_probability(x, false);
        const double actual = compute_chi_square_probability(x, false);
        if (std::bit_cast<std::uint64_t>(expected) != std::bit_cast<std::uint64_t>(actual) &&
            ++mismatches <= 10) {
            ADD_FAILURE() << std::hexfloat << "chi-square " << x << ": expected " << expected
                          << ", got " << actual;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace rngscan
