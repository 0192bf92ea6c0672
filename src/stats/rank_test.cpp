#include "stats/rank_test.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "stats/outcome_parts.h"

namespace rngscan {

namespace {

using namespace outcome_parts;

// P(deficiency k) for a random n x n matrix over GF(2), k = 0, 1, ... as far
// as it stays a normal double (about sqrt(1022) terms: it falls as 2^-k^2):
// 2^(-k^2) prod_{i<n-k} (1 - 2^(i-n))^2 / (1 - 2^(i-n+k)). With
// L(m) = sum_{j=1}^{m} log(1 - 2^-j) the log of the product is
// 2 (L(n) - L(k)) - L(n - k), exact to a few units of 1e-16 absolute, so
// every probability keeps its relative accuracy.
std::vector<double> deficiency_probabilities(int n) {
    std::vector<double> prefix(n + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
        prefix[j] = prefix[j - 1] + std::log1p(-std::ldexp(1.0, -j));
    }
    const double smallest = std::log(DBL_MIN);
    std::vector<double> probabilities;
    for (int k = 0; k <= n; ++k) {
        const double log_p = -static_cast<double>(k) * k * std::numbers::ln2 +
                             2.0 * (prefix[n] - prefix[k]) - prefix[n - k];
        if (log_p < smallest) {
            break;
        }
        probabilities.push_back(std::exp(log_p));
    }
    return probabilities;
}

// The law of the sum of `matrices` independent deficiencies. Probabilities
// below the normal range are dropped as the convolution goes: they would
// only add to tails beyond any verdict.
std::vector<double> deficiency_sum_law(const std::vector<double>& one, int matrices) {
    std::vector<double> law{1.0};
    std::vector<double> next;
    for (int m = 0; m < matrices; ++m) {
        next.assign(law.size() + one.size() - 1, 0.0);
        for (std::size_t i = 0; i < law.size(); ++i) {
            // P(deficiency k) falls from k = 1 on: the first product below the
            // normal range ends the row, before the subnormal ones (slow on
            // many processors, and worthless here) pile up.
            for (std::size_t k = 0; k < one.size(); ++k) {
                const double p = law[i] * one[k];
                if (p < DBL_MIN && k > 0) {
                    break;
                }
                next[i + k] += p;
            }
        }
        while (next.size() > 1 && next.back() < DBL_MIN) {
            next.pop_back();
        }
        law.swap(next);
    }
    return law;
}

}  // namespace

TestOutcome rank_test(const TestCounts& counts, int size) {
    const bool large = size == RANK_LARGE_SIZE;
    const std::span<const std::int16_t> ranks =
        large ? std::span<const std::int16_t>(counts.large_ranks)
              : std::span<const std::int16_t>(counts.small_ranks);
    // The matrices from the input's start whose ranks are known.
    int matrices = 0;
    std::uint64_t deficiency = 0;
    while (counts.begin == 0 && matrices < static_cast<int>(ranks.size()) &&
           ranks[matrices] != UNKNOWN_RANK) {
        deficiency += static_cast<std::uint64_t>(size - ranks[matrices]);
        ++matrices;
    }
    const std::vector<double> one = deficiency_probabilities(size);
    double mean = 0.0;
    for (std::size_t k = 0; k < one.size(); ++k) {
        mean += static_cast<double>(k) * one[k];
    }
    const double observed =
        matrices > 0 ? static_cast<double>(deficiency) : std::numeric_limits<double>::quiet_NaN();
    TestOutcome test = unjudged(large ? "rank-1024" : "rank-128", observed, matrices * mean,
                                observed, ScoreKind::deficiency, true);
    if (matrices == 0) {
        return test;
    }
    // Summed from the top, smallest terms first, so that a tiny tail keeps its
    // digits; at zero the sum is 1 but for rounding.
    const std::vector<double> law = deficiency_sum_law(one, matrices);
    double tail = 0.0;
    for (std::size_t d = law.size(); d-- > deficiency;) {
        tail += law[d];
    }
    judge(test, true, std::fmin(1.0, tail));
    return test;
}

}  // namespace rngscan
