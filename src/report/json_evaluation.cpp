/*
 * Appends the evaluation to a JSON object that the caller has opened and will close. The tests
 * come first, then the min-entropy figure, the levels, the verdict and the names of the flagged
 * tests. Commas are written here only between array elements; those between members are left to
 * append_json_name. Members keep their place when a figure is missing and hold null, so a reader
 * finds the same names whatever the input was.
 */
#include "report/json_evaluation.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "report/json_writer.h"

namespace rngscan {

namespace {

// Stands for a missing figure: it is not finite, so append_number_or_null turns it into null, JSON
// having no NaN.
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// A figure of a test that has none (an empty input, a test not judged) is
// null; the test's reason says why.
void append_number_or_null(std::string& out, double value) {
    if (std::isfinite(value)) {
        append_json_number(out, value);
    } else {
        out += "null";
    }
}

void append_string_or_null(std::string& out, const char* text) {
    if (text == nullptr) {
        out += "null";
    } else {
        append_json_string(out, text);
    }
}

// The word is worked out from the evaluation's two levels, as the test itself holds no result. A
// null word becomes "not_judged", so this member is a string in each case.
std::string_view result_of(const TestOutcome& test, const Evaluation& evaluation) {
    const char* word =
        test_result_word(judge_test(test, evaluation.fail_level, evaluation.suspect_level));
    return word != nullptr ? word : "not_judged";
}

void append_test(std::string& out, const TestOutcome& test, const Evaluation& evaluation) {
    out += '{';
    append_json_name(out, "name");
    append_json_string(out, test.name);
    append_json_name(out, "statistic");
    append_number_or_null(out, test.statistic);
    append_json_name(out, "expected");
    append_number_or_null(out, test.expected);
    append_json_name(out, "score_kind");
    append_json_string(out, score_kind_name(test.score_kind));
    append_json_name(out, "score");
    append_number_or_null(out, test.score);
    append_json_name(out, "p_value");
    // For a test that was not judged the p-value is withheld whatever the field holds, and the
    // reason below is given instead; for a judged test the reason is null.
    append_number_or_null(out, test.judged ? test.p_value : NONE);
    append_json_name(out, "result");
    append_json_string(out, result_of(test, evaluation));
    append_json_name(out, "reason");
    append_string_or_null(out, test.judged ? nullptr : test.reason);
    append_json_name(out, "tail");
    append_json_string(out, test.upper_tail ? "upper" : "both");
    out += '}';
}

void append_min_entropy(std::string& out, const MinEntropy& figure) {
    append_json_name(out, "min_entropy");
    out += '{';
    append_json_name(out, "bits_per_sample");
    append_number_or_null(out, figure.judged ? figure.bits_per_sample : NONE);
    append_json_name(out, "max_bits");
    append_json_number(out, figure.max_bits);
    append_json_name(out, "most_common_value");
    // 0 is a real value, so only a negative one means that there is none.
    append_number_or_null(out, figure.most_common_value >= 0 ? figure.most_common_value : NONE);
    append_json_name(out, "most_common_share");
    append_number_or_null(out, figure.most_common_share);
    append_json_name(out, "upper_bound");
    append_number_or_null(out, figure.judged ? figure.upper_bound : NONE);
    append_json_name(out, "reason");
    append_string_or_null(out, figure.judged ? nullptr : figure.reason);
    out += '}';
}

}  // namespace

void append_json_evaluation(std::string& out, const Evaluation& evaluation) {
    append_json_name(out, "tests");
    out += '[';
    for (int i = 0; i < evaluation.tests.count; ++i) {
        if (i != 0) {
            out += ',';
        }
        append_test(out, evaluation.tests.items[i], evaluation);
    }
    out += ']';
    append_min_entropy(out, evaluation.min_entropy);
    append_json_name(out, "levels");
    out += '{';
    append_json_name(out, "judged_tests");
    append_json_number(out, evaluation.judged_count);
    append_json_name(out, "fail_below");
    append_number_or_null(out, evaluation.fail_level);
    append_json_name(out, "suspect_below");
    append_number_or_null(out, evaluation.suspect_level);
    out += '}';
    append_json_name(out, "verdict");
    append_json_string(out, verdict_name(evaluation.verdict));
    append_json_name(out, "flagged_tests");
    out += '[';
    for (int k = 0; k < evaluation.flagged_count; ++k) {
        if (k != 0) {
            out += ',';
        }
        // flagged holds indexes into tests.items, not names, so both must come from the same
        // evaluation.
        append_json_string(out, evaluation.tests.items[evaluation.flagged[k]].name);
    }
    out += ']';
}

}  // namespace rngscan
