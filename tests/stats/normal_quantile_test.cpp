// The normal quantile against reference values, both tails and the ends.
#include "stats/normal_quantile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rngscan {
namespace {

TEST(NormalQuantile, MatchesReferenceValuesInBothTails) {
    struct Case {
        double p;
        double z;
    };
    // Wichura's AS 241, to the last digit.
    const Case cases[] = {
        {0.5, 0.0},
        {0.3, -0.5244005127080407},
        {0.975, 1.9599639845400536},
        {0.001, -3.090232306167813},
        {0.9999, 3.7190164854557084},
        {1e-10, -6.361340902404056},
        {1.0 - 1e-12, 7.0344869100478356},
        {1e-300, -37.0470962993612},
    };
    // The tolerance is absolute up to |z| = 1 and relative beyond. At p = 0.5, where z is 0, a
    // purely relative one would demand an exact match; at z = -37.05 it grows to about 3.7e-11.
    for (const Case& c : cases) {
        EXPECT_NEAR(normal_quantile(c.p), c.z, 1e-12 * std::fmax(1.0, std::fabs(c.z))) << c.p;
    }
}

TEST(NormalQuantile, EndsAreInfiniteAndOutsideIsUndefined) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    EXPECT_EQ(normal_quantile(0.0), -INF);
    EXPECT_EQ(normal_quantile(1.0), INF);
    // NaN compares unequal even to itself, so these results need isnan rather than EXPECT_EQ.
    for (const double p : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(normal_quantile(p))) << p;
    }
}

}  // namespace
}  // namespace rngscan
