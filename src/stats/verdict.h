// The verdict over the tests: a Bonferroni split of two false-alarm rates
// (one run in a million for FAIL, one in a thousand for SUSPECT) over the
// tests that can be judged.
#pragma once

#include "core/accumulators.h"
#include "stats/randomness_tests.h"
#include "stats/statistics.h"

namespace rngscan {

enum class Verdict { pass, suspect, fail, too_little_data };

// Whole-run false-alarm rates; each test is held to these divided by the
// number of judged tests.
constexpr double FAIL_RATE = 1e-6;
constexpr double SUSPECT_RATE = 1e-3;

struct Evaluation {
    TestOutcomes tests;
    // The tests that failed or are suspect, in the order of `tests`.
    std::array<int, MAX_TESTS> flagged{};
    int flagged_count = 0;
    MinEntropy min_entropy;
    int judged_count;      // k: tests with a p-value
    double fail_level;     // FAIL_RATE / k: a p-value below it fails (NaN when k is 0)
    double suspect_level;  // SUSPECT_RATE / k
    Verdict verdict;
};

// Runs the tests and judges them; `acc`, `results` and `counts` as for
// run_randomness_tests.
Evaluation evaluate(const Accumulators& acc, const Results& results, bool bit_mode,
                    const TestCounts* counts = nullptr);

// One test against the levels: too_little_data when it is not judged.
Verdict judge_test(const TestOutcome& test, double fail_level, double suspect_level);

// "PASS", "SUSPECT", "FAIL", "TOO LITTLE DATA".
const char* verdict_name(Verdict verdict);

// A judged test's standing in lower case: "pass", "suspect" or "fail"; null
// for a test that was not judged.
const char* test_result_word(Verdict standing);

}  // namespace rngscan
