/*
 * Prints the outcome of each test, the min-entropy figure and the verdict, either as an aligned
 * table with sentences or as numbered CSV records. print_evaluation chooses the form, and both
 * forms take each test's row from evaluation.tests. Values that may be missing pass through
 * number, which puts a placeholder in place of NaN, and the last column comes from result_word. No
 * statistic is computed here; the standing of a test follows from judge_test and the evaluation's
 * two levels.
 */
#include "report/evaluation_report.h"

#include <cmath>
#include <cstdio>

namespace rngscan {

namespace {

// Room for any value printed here: the largest, a chi-square of at most
// 255 * 2^64 with six decimals, takes 29 characters.
constexpr int FIELD_SIZE = 64;

using Field = char[FIELD_SIZE];

// `value` in `format`, or `missing` where it has no value (NaN): an empty
// input or a test that could not be computed.
const char* number(Field field, const char* format, double value, const char* missing) {
    if (std::isnan(value)) {
        return missing;
    }
    // The returned pointer is the caller's own buffer, so it is good only as long as that buffer
    // and until its next use.
    std::snprintf(field, FIELD_SIZE, format, value);
    return field;
}

const char* score_kind_name(ScoreKind kind) {
    return kind == ScoreKind::chi_square ? "chi-square" : "z";
}

// A test's standing: pass, suspect or fail against the levels, or why it
// was not judged.
const char* result_word(const TestOutcome& test, const Evaluation& evaluation) {
    // A null word means the test was not judged. Then test.reason must be set, because both forms
    // print the result with %s.
    const char* word =
        test_result_word(judge_test(test, evaluation.fail_level, evaluation.suspect_level));
    return word != nullptr ? word : test.reason;
}

const char* unit_of(const RunOptions& options) {
    return options.bit_mode ? "bit" : "byte";
}

// Fixed columns: name, statistic, expected value, score kind and score,
// p-value, result.
constexpr char TEXT_ROW[] = "%-18s %12s %12s  %-10s %9s  %9s  %s\n";

void print_text(const Evaluation& evaluation, const RunOptions& options) {
    std::puts("\nTests against independent uniform samples (two-sided p-values):");
    // The score's kind and its value share one heading, so an empty string fills the second column
    // and keeps the arguments in step with TEXT_ROW.
    std::printf(TEXT_ROW, "Test", "Statistic", "Expected", "Score", "", "p-value", "Result");
    for (int i = 0; i < evaluation.tests.count; ++i) {
        const TestOutcome& test = evaluation.tests.items[i];
        // Each value needs its own buffer: all four pointers are read by the one printf, and a
        // shared buffer would show the last value formatted in each column.
        Field statistic;
        Field expected;
        Field score;
        Field p_value;
        // The widths in TEXT_ROW are minimums: a longer value pushes the row to the right and is
        // not cut. A p-value such as 1.230e-02 fills its nine characters exactly.
        const char* score_format = test.score_kind == ScoreKind::chi_square ? "%.2f" : "%.4f";
        std::printf(TEXT_ROW, test.name, number(statistic, "%.6f", test.statistic, "undefined"),
                    number(expected, "%.6f", test.expected, "undefined"),
                    score_kind_name(test.score_kind),
                    number(score, score_format, test.score, "undefined"),
                    number(p_value, "%.3e", test.p_value, "-"), result_word(test, evaluation));
    }
    const MinEntropy& figure = evaluation.min_entropy;
    // The reason is printed only for a figure that was not judged, and must be set then.
    if (figure.judged) {
        std::printf(
            "Min-entropy = %f bits per %s (most common value %d: share %f, upper bound %f).\n",
            figure.bits_per_sample, unit_of(options), figure.most_common_value,
            figure.most_common_share, figure.upper_bound);
    } else {
        std::printf("Min-entropy: %s.\n", figure.reason);
    }
    // With no test judged, a count and levels would tell the reader nothing, so the verdict stands
    // alone.
    if (evaluation.verdict == Verdict::too_little_data) {
        std::printf("Verdict: %s (no test can be judged).\n", verdict_name(evaluation.verdict));
        return;
    }
    std::printf(
        "Verdict: %s (%d tests judged; a test fails below p = %.2e, is suspect below %.2e).\n",
        verdict_name(evaluation.verdict), evaluation.judged_count, evaluation.fail_level,
        evaluation.suspect_level);
}

// A missing value becomes an empty field, so each record 7 keeps the eight fields of the header
// and a reader can go by position.
void print_csv(const Evaluation& evaluation) {
    std::puts("6,Test,Statistic,Expected,Score-Kind,Score,P-Value,Result");
    for (int i = 0; i < evaluation.tests.count; ++i) {
        const TestOutcome& test = evaluation.tests.items[i];
        Field statistic;
        Field expected;
        Field score;
        Field p_value;
        std::printf("7,%s,%s,%s,%s,%s,%s,%s\n", test.name,
                    number(statistic, "%f", test.statistic, ""),
                    number(expected, "%f", test.expected, ""), score_kind_name(test.score_kind),
                    number(score, "%f", test.score, ""), number(p_value, "%e", test.p_value, ""),
                    result_word(test, evaluation));
    }
    const MinEntropy& figure = evaluation.min_entropy;
    Field fail_level;
    Field suspect_level;
    Field bits;
    Field share;
    Field bound;
    Field value;
    // A negative value means there is no most common one and leaves the field empty; 0 is a real
    // sample value and is printed.
    if (figure.most_common_value >= 0) {
        std::snprintf(value, FIELD_SIZE, "%d", figure.most_common_value);
    } else {
        value[0] = '\0';
    }
    // Record 8 has no header of its own. After the verdict come the judged count, the fail and
    // suspect levels, the min-entropy bits, the most common value, its share and the upper bound.
    // figure.judged is not consulted: only NaN leaves a figure's field empty.
    std::printf("8,%s,%d,%s,%s,%s,%s,%s,%s\n", verdict_name(evaluation.verdict),
                evaluation.judged_count, number(fail_level, "%e", evaluation.fail_level, ""),
                number(suspect_level, "%e", evaluation.suspect_level, ""),
                number(bits, "%f", figure.bits_per_sample, ""), value,
                number(share, "%f", figure.most_common_share, ""),
                number(bound, "%f", figure.upper_bound, ""));
}

}  // namespace

void print_evaluation(const Evaluation& evaluation, const RunOptions& options) {
    // json_output is not looked at, so a call with it set and csv_output clear prints the text
    // form.
    if (options.csv_output) {
        print_csv(evaluation);
    } else {
        print_text(evaluation, options);
    }
}

}  // namespace rngscan
