// Tests of the report's totals against independent uniform samples, each
// with a two-sided p-value, and the most-common-value min-entropy figure.
// They read the completed accumulators and the results only: no scanning.
#pragma once

#include <array>

#include "scan/accumulators.h"
#include "stats/statistics.h"

namespace rngscan {

enum class ScoreKind {
    z,           // standard normal deviate
    chi_square,  // the chi-square value itself, against `expected` degrees of freedom
};

// One test. Names are stable identifiers: "chi-square", "mean", "monte-carlo",
// "serial-correlation" and, in byte mode, "bit-0" .. "bit-7".
struct TestOutcome {
    const char* name;
    double statistic;  // as measured (the report's value where it has one)
    double expected;   // its expectation for independent uniform samples
    double score;      // the z-score, or the chi-square value
    ScoreKind score_kind;
    double p_value;      // two-sided; NaN when not judged
    bool judged;         // false: the approximation behind p_value does not hold here
    const char* reason;  // null when judged, otherwise why not (e.g. "not enough data")
};

// Chi-square, mean, Monte Carlo, serial correlation, eight bit positions.
constexpr int MAX_TESTS = 12;

struct TestOutcomes {
    std::array<TestOutcome, MAX_TESTS> items{};
    int count = 0;  // items[0 .. count-1] are in use: 4 in bit mode, 12 in byte mode
};

// The most common value's share p, its upper confidence bound
// p + 2.576 * sqrt(p * (1 - p) / (n - 1)) (at most 1) and -log2 of that bound,
// a lower estimate of the min-entropy per sample. A figure: no p-value.
struct MinEntropy {
    int most_common_value;     // -1 when there are no samples
    double most_common_share;  // NaN when there are no samples
    double upper_bound;        // NaN when not judged
    double bits_per_sample;    // NaN when not judged
    double max_bits;           // 8 per byte, 1 per bit
    bool judged;
    const char* reason;  // null when judged
};

// `acc` as compute_statistics left it (counts[0] of bit mode and the
// wrap-around product added), `results` from it.
TestOutcomes run_randomness_tests(const Accumulators& acc, const Results& results, bool bit_mode);

MinEntropy estimate_min_entropy(const Accumulators& acc, bool bit_mode);

}  // namespace rngscan
