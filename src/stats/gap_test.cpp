/*
 * Turns the tallied gap lengths into one chi-square score in a single pass, which also finds the
 * smallest expected count. That minimum, not the total, decides whether the p-value is kept.
 */
#include "stats/gap_test.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/outcome_parts.h"
#include "stats/p_values.h"

namespace rngscan {

namespace {

using namespace outcome_parts;

constexpr double DEGREES = GAP_CELLS - 1;
constexpr double MIN_EXPECTED = 5.0;

}  // namespace

TestOutcome gap_test(const TestCounts& counts) {
    std::uint64_t total = 0;
    for (const std::uint64_t count : counts.gaps) {
        total += count;
    }
    const double gaps = static_cast<double>(total);
    constexpr double p = GAP_LIMIT / 256.0;
    constexpr double q = 1.0 - p;  // both exact: GAP_LIMIT is a power of two
    double chi_square = 0.0;
    double smallest_expected = std::numeric_limits<double>::infinity();
    double q_power = 1.0;  // q^k, 64 roundings at most
    for (int k = 0; k < GAP_CELLS; ++k) {
        // The last cell takes the whole remaining tail q^k instead of p q^k, so the shares sum to
        // 1. This needs q_power to be multiplied only after its use.
        const double share = k + 1 < GAP_CELLS ? p * q_power : q_power;
        const double expected = gaps * share;
        const double difference = static_cast<double>(counts.gaps[k]) - expected;
        chi_square += difference * difference / expected;
        smallest_expected = std::fmin(smallest_expected, expected);
        q_power *= q;
    }
    if (total == 0) {
        chi_square = std::numeric_limits<double>::quiet_NaN();
    }
    TestOutcome test =
        unjudged("gap", chi_square, DEGREES, chi_square, ScoreKind::chi_square, true);
    // With no gaps the smallest expectation is 0, so the outcome stays unjudged.
    judge(test, smallest_expected >= MIN_EXPECTED,
          regularized_gamma(DEGREES * 0.5, chi_square * 0.5).upper);
    return test;
}

}  // namespace rngscan
