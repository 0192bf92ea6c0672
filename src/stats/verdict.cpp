/*
 * Turns the randomness tests' outcomes into one verdict for the input, and verdicts into report
 * words. evaluate first counts the judged tests, since the levels depend on that count, then holds
 * each test to them through judge_test. The worst standing found becomes the verdict.
 */
#include "stats/verdict.h"

#include <limits>

namespace rngscan {

Verdict judge_test(const TestOutcome& test, double fail_level, double suspect_level) {
    if (!test.judged) {
        return Verdict::too_little_data;
    }
    // Fail comes first because a p-value below the fail level is below the suspect level too. Both
    // comparisons are strict: a p-value equal to a level is not below it.
    if (test.p_value < fail_level) {
        return Verdict::fail;
    }
    if (test.p_value < suspect_level) {
        return Verdict::suspect;
    }
    return Verdict::pass;
}

Evaluation evaluate(const Accumulators& acc, const Results& results, bool bit_mode,
                    const TestCounts* counts) {
    Evaluation evaluation{};
    evaluation.tests = run_randomness_tests(acc, results, bit_mode, counts);
    evaluation.min_entropy = estimate_min_entropy(acc, bit_mode);
    int judged = 0;
    for (int i = 0; i < evaluation.tests.count; ++i) {
        judged += evaluation.tests.items[i].judged ? 1 : 0;
    }
    evaluation.judged_count = judged;
    evaluation.verdict = Verdict::too_little_data;
    // Returning here keeps the divisions below from dividing by zero.
    if (judged == 0) {
        evaluation.fail_level = std::numeric_limits<double>::quiet_NaN();
        evaluation.suspect_level = evaluation.fail_level;
        return evaluation;
    }
    // With 10 judged tests the levels are about 1e-7 and 1e-4, so a p-value of 5e-5 is suspect.
    evaluation.fail_level = FAIL_RATE / judged;
    evaluation.suspect_level = SUSPECT_RATE / judged;
    evaluation.verdict = Verdict::pass;
    for (int i = 0; i < evaluation.tests.count; ++i) {
        const Verdict one =
            judge_test(evaluation.tests.items[i], evaluation.fail_level, evaluation.suspect_level);
        // Unjudged tests come back as too_little_data, so they are neither flagged nor change the
        // verdict.
        if (one == Verdict::fail || one == Verdict::suspect) {
            evaluation.flagged[evaluation.flagged_count++] = i;
        }
        if (one == Verdict::fail) {
            // A fail is final: a later suspect replaces only a pass.
            evaluation.verdict = Verdict::fail;
        } else if (one == Verdict::suspect && evaluation.verdict == Verdict::pass) {
            evaluation.verdict = Verdict::suspect;
        }
    }
    return evaluation;
}

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return "PASS";
        case Verdict::suspect:
            return "SUSPECT";
        case Verdict::fail:
            return "FAIL";
        case Verdict::too_little_data:
            break;
    }
    return "TOO LITTLE DATA";
}

const char* test_result_word(Verdict standing) {
    switch (standing) {
        case Verdict::pass:
            return "pass";
        case Verdict::suspect:
            return "suspect";
        case Verdict::fail:
            return "fail";
        case Verdict::too_little_data:
            break;
    }
    // Null is no printable string, so callers must test for it.
    return nullptr;
}

}  // namespace rngscan
