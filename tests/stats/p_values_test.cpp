// The tails against values computed independently (mpmath at 40 digits, by
// tests/stats/p_value_tables.py): each tail keeps its relative accuracy where
// it is tiny, on both sides of the switch between series and fraction.
#include "stats/p_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace rngscan {
namespace {

// Within `relative` of `expected`, or exactly 0 where it is below the range of a double.
void expect_close(double actual, double expected, double relative) {
    if (expected < 1e-300) {
        EXPECT_EQ(actual, 0.0);
    } else {
        EXPECT_NEAR(actual, expected, relative * expected);
    }
}

TEST(RegularizedGamma, BothTailsAgainstIndependentValues) {
    struct Case {
        double a;
        double x;
        double lower;
        double upper;
    };
    const std::vector<Case> cases{
        {127.5, 20, 5.4533574422233791e-58, 1.0},
        {127.5, 60, 2.4844132460479252e-14, 0.99999999999997516},
        {127.5, 100, 0.0045745554580481047, 0.9954254445419519},
        {127.5, 127.5, 0.51177747822959366, 0.48822252177040634},
        {127.5, 128.5, 0.54690192178119534, 0.45309807821880466},  // first x of the fraction
        {127.5, 160, 0.99646567162472709, 0.0035343283752729054},
        {127.5, 250, 1.0, 4.384961916799651e-18},
        {127.5, 600, 1.0, 3.430921792988743e-122},
        {127.5, 1e6, 1.0, 0.0},
        {0.5, 1e-14, 1.1283791670955088e-7, 0.99999988716208329},
        {0.5, 0.02, 0.15851941887820605, 0.84148058112179395},
        {0.5, 1.4, 0.90573569315878969, 0.094264306841210313},
        {0.5, 1.6, 0.92636172987969735, 0.073638270120302646},
        {0.5, 30, 0.99999999999999051, 9.4857375710738484e-15},
        {0.5, 300, 1.0, 1.6741679846917878e-132},
        {3, 0.5, 0.014387677966970687, 0.98561232203302931},
        {3, 12, 0.9994777419499671, 0.00052225805003289783},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << ", x " << c.x);
        const GammaTails tails = regularized_gamma(c.a, c.x);
        expect_close(tails.lower, c.lower, 1e-10);
        expect_close(tails.upper, c.upper, 1e-10);
    }
}

TEST(RegularizedGamma, EdgesOfTheDomain) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double x : {0.0, -1.0}) {
        const GammaTails tails = regularized_gamma(127.5, x);
        EXPECT_EQ(tails.lower, 0.0);
        EXPECT_EQ(tails.upper, 1.0);
    }
    const GammaTails tails = regularized_gamma(0.5, nan);
    EXPECT_TRUE(std::isnan(tails.lower));
    EXPECT_TRUE(std::isnan(tails.upper));
    // A NaN tail must not turn into a p-value of 1 through min().
    EXPECT_TRUE(std::isnan(two_sided(nan, 0.3)));
    EXPECT_TRUE(std::isnan(two_sided(0.3, nan)));
}

TEST(NormalTwoSided, AgainstIndependentValues) {
    struct Case {
        double z;
        double p;
    };
    const std::vector<Case> cases{
        {0, 1.0},
        {0.5, 0.61707507745197379},
        {1.959963984540054, 0.050000000000000022},
        {4, 6.3342483666239843e-5},
        {5.5, 3.7979124931775439e-8},
        {9, 2.2571768119076813e-19},
        {30, 9.8134278542963741e-198},
    };
    for (const Case& c : cases) {
        expect_close(normal_two_sided(c.z), c.p, 1e-12);
        expect_close(normal_two_sided(-c.z), c.p, 1e-12);
    }
}

// Twice the smaller tail: too even counts as well as too uneven, capped at 1.
TEST(ChiSquareTwoSided, DoublesTheSmallerTail) {
    expect_close(chi_square_two_sided(120.0, 255.0), 2 * 2.4844132460479252e-14, 1e-10);
    expect_close(chi_square_two_sided(320.0, 255.0), 2 * 0.0035343283752729054, 1e-10);
    expect_close(chi_square_two_sided(255.0, 255.0), 2 * 0.48822252177040634, 1e-10);
    EXPECT_EQ(chi_square_two_sided(0.0, 255.0), 0.0);
}

}  // namespace
}  // namespace rngscan
