// Tests of the report's totals against independent uniform samples, each
// with a two-sided p-value, and the most-common-value min-entropy figure.
// They read the completed accumulators and the results only: no scanning.
#pragma once

#include <array>

#include "core/accumulators.h"
#include "core/test_counts.h"
#include "stats/statistics.h"

namespace rngscan {

enum class ScoreKind {
    z,           // standard normal deviate
    chi_square,  // the chi-square value itself, against `expected` degrees of freedom
    deficiency,  // a sum of rank deficiencies, against its expectation
    count,       // a count of events, against its expected (Poisson) mean
};

// "z", "chi-square", "deficiency" or "count", as the reports name the kinds.
const char* score_kind_name(ScoreKind kind);

// One test. Names are stable identifiers: "chi-square", "mean", "monte-carlo",
// "serial-correlation", in byte mode "bit-0" .. "bit-7", "positions-2",
// "positions-4", "positions-8", "pairs" and "gap", and in both modes
// "rank-128", "rank-1024" and "birthday".
struct TestOutcome {
    const char* name;
    double statistic;  // as measured (the report's value where it has one)
    double expected;   // its expectation for independent uniform samples
    double score;      // the z-score, or the chi-square value
    ScoreKind score_kind;
    double p_value;      // two-sided; NaN when not judged
    bool judged;         // false: the approximation behind p_value does not hold here
    const char* reason;  // null when judged, otherwise why not (e.g. "not enough data")
    // The p-value is the upper tail alone: only a too large score shows a
    // fault (a rank too low, gaps too uneven, spacings repeated too often).
    bool upper_tail = false;
};

// Chi-square, mean, Monte Carlo, serial correlation, eight bit positions,
// three byte position periods, pairs, gap, two rank sizes, birthday spacings.
constexpr int MAX_TESTS = 20;

struct TestOutcomes {
    std::array<TestOutcome, MAX_TESTS> items{};
    // items[0 .. count-1] are in use: without test counts 4 in bit mode and
    // 12 in byte mode, with them 7 and 20.
    int count = 0;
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
// wrap-around product added), `results` from it; `counts` of the same bytes,
// or null for the tests of the totals alone.
TestOutcomes run_randomness_tests(const Accumulators& acc, const Results& results, bool bit_mode,
                                  const TestCounts* counts = nullptr);

MinEntropy estimate_min_entropy(const Accumulators& acc, bool bit_mode);

}  // namespace rngscan
