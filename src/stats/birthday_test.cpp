#include "stats/birthday_test.h"

#include <cstdint>
#include <limits>

#include "stats/outcome_parts.h"
#include "stats/p_values.h"

namespace rngscan {

namespace {

using namespace outcome_parts;

// n^3 / (4 d) with n = BIRTHDAY_POINTS = 2^12 and d = 2^32.
constexpr double DUPLICATES_PER_BLOCK =
    static_cast<double>(BIRTHDAY_POINTS) * BIRTHDAY_POINTS * BIRTHDAY_POINTS / 0x1p34;
static_assert(DUPLICATES_PER_BLOCK == 4.0);
constexpr std::uint64_t MIN_BLOCKS = 16;

}  // namespace

TestOutcome birthday_test(const TestCounts& counts) {
    const double mean = DUPLICATES_PER_BLOCK * static_cast<double>(counts.birthday_blocks);
    const double observed = counts.birthday_blocks > 0
                                ? static_cast<double>(counts.birthday_duplicates)
                                : std::numeric_limits<double>::quiet_NaN();
    TestOutcome test = unjudged("birthday", observed, mean, observed, ScoreKind::count, true);
    // P(X >= k) for X ~ Poisson(mean) is the regularized lower gamma P(k, mean).
    const double p =
        counts.birthday_duplicates == 0 ? 1.0 : regularized_gamma(observed, mean).lower;
    judge(test, counts.birthday_blocks >= MIN_BLOCKS, p);
    return test;
}

}  // namespace rngscan
