// Tick steps, their labels and byte sizes in binary units.
#include "report/plot_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace rngscan {
namespace {

TEST(PlotScale, RoundTicksCoverTheRangeWithRoundSteps) {
    struct Case {
        double lo;
        double hi;
        int target;
        double step;
        double first;
        double last;
    };
    // The steps are 1, 2 or 5 times a power of ten, and the ends move outward to multiples of the
    // step. For 0 to 67000 with target 6, 67000 / 6 is about 11167, so the step is 20000 and the
    // last tick 80000. A NaN bound counts as 0.
    const Case cases[] = {
        {0.0, 1.0, 5, 0.2, 0.0, 1.0},
        {7.78, 8.0, 6, 0.05, 7.75, 8.0},
        {7.9997, 8.0, 6, 0.00005, 7.9997, 8.0},
        {0.0, 67000.0, 6, 20000.0, 0.0, 80000.0},
        {-3.0, 17.0, 4, 5.0, -5.0, 20.0},
        {3.0, 3.0, 5, 0.1, 2.8, 3.2},  // zero width: widened by 5 % first
        {0.0, 0.0, 5, 0.5, -1.0, 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 5, 0.2, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
        const TickRange r = round_ticks(c.lo, c.hi, c.target);
        EXPECT_DOUBLE_EQ(r.step, c.step);
        // Must stop the test here, since front() and back() are undefined on an empty vector.
        ASSERT_FALSE(r.values.empty());
        // The tolerance scales with the step, because a tick expected at 0 may carry a tiny
        // rounding error.
        EXPECT_NEAR(r.values.front(), c.first, 1e-9 * c.step);
        EXPECT_NEAR(r.values.back(), c.last, 1e-9 * c.step);
        EXPECT_DOUBLE_EQ(r.lo, r.values.front());
        EXPECT_DOUBLE_EQ(r.hi, r.values.back());
        // A comparison with NaN is false, so the replacement bound 0 is used instead.
        EXPECT_LE(r.lo, (std::isnan(c.lo) ? 0.0 : c.lo) + 1e-9 * c.step);
        EXPECT_GE(r.hi, c.hi - 1e-9 * c.step);
    }
}

TEST(PlotScale, TickLabels) {
    struct Case {
        double value;
        double step;
        const char* label;
    };
    // The step sets the decimals: 0.05 needs two. A value far below the step, such as 1e-17, reads
    // as plain 0.
    const Case cases[] = {
        {7.85, 0.05, "7.85"}, {20000.0, 20000.0, "20000"}, {1e-17, 0.2, "0"},
        {-0.4, 0.2, "-0.4"},  {3e9, 1e9, "3e+09"},         {2.5, 0.0, "2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tick_label(c.value, c.step), c.label) << c.value;
    }
}

TEST(PlotScale, SizesInBinaryUnits) {
    struct Case {
        double bytes;
        const char* label;
        const char* unit;
    };
    // Units change at powers of 1024, so 1000 stays in bytes. The last size is 2^64, one more than
    // a 64-bit integer holds.
    const Case cases[] = {
        {0.0, "0 B", "B"},
        {1000.0, "1000 B", "B"},
        {1024.0, "1 KiB", "KiB"},
        {1536.0 * 1024.0, "1.5 MiB", "MiB"},
        {1073741824.0 * 3.0 + 1.0, "3 GiB", "GiB"},
        {1099511627776.0 * 1024.0 * 1024.0 * 16.0, "16 EiB", "EiB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(size_label(c.bytes), c.label) << c.bytes;
        EXPECT_STREQ(byte_unit_for(c.bytes).name, c.unit) << c.bytes;
    }
}

TEST(PlotScale, LinearMapOfAZeroWidthRangeGoesToTheMiddle) {
    EXPECT_DOUBLE_EQ((LinearMap{0.0, 10.0, 100.0, 200.0})(2.5), 125.0);
    // The output range may run downward: a quarter of the way from 200 to 100 is 175.
    EXPECT_DOUBLE_EQ((LinearMap{0.0, 10.0, 200.0, 100.0})(2.5), 175.0);
    // A plain interpolation would divide 0 by 0 here.
    EXPECT_DOUBLE_EQ((LinearMap{4.0, 4.0, 100.0, 200.0})(4.0), 150.0);
}

}  // namespace
}  // namespace rngscan
