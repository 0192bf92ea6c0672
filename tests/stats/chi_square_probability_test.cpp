// The chi-square tail for 1 and 255 degrees of freedom at known points.
#include "stats/chi_square_probability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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

}  // namespace
}  // namespace rngscan
