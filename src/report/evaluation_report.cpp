/*
 * Writes the outcome of an evaluation to standard output, either as an aligned table with closing
 * sentences or as CSV records. print_evaluation picks the form, and both forms turn values into
 * text through the same small helpers, differing in number formats and in what stands for a
 * missing value. The Evaluation is only read: scores, levels and the verdict arrive already
 * computed, and a test's standing is looked up again from its levels as its row is written. Output
 * goes through stdio without a flush here.
 */
#include "report/evaluation_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace rngscan {

namespace {

// Room for any value printed here: the largest, a chi-square of at most
// 255 * 2^64 with six decimals, takes 29 characters.
constexpr int FIELD_SIZE = 64;

using Field = char[FIELD_SIZE];

// `value` in `format`, or `missing` where it has no value (NaN): an empty
// input or a test that could not be computed.
const char* number(Field field, const char* format, double value, const char* missing) {
    // Only NaN counts as missing; an infinite value goes on to snprintf and prints as "inf".
    if (std::isnan(value)) {
        return missing;
    }
    // The parameter is really a pointer, so sizeof would give the pointer's size; the length has
    // to come from FIELD_SIZE.
    std::snprintf(field, FIELD_SIZE, format, value);
    // The result may point into the caller's buffer, so values printed by one call each need a
    // Field of their own, alive until the call is done.
    return field;
}

const char* tail_name(const TestOutcome& test) {
    return test.upper_tail ? "upper" : "both";
}

// A test's standing: pass, suspect or fail against the levels, or why it
// was not judged.
const char* result_word(const TestOutcome& test, const Evaluation& evaluation) {
    // Null when the judgement has no word of its own; the test's reason then fills the result
    // cell.
    const char* word =
        test_result_word(judge_test(test, evaluation.fail_level, evaluation.suspect_level));
    return word != nullptr ? word : test.reason;
}

const char* unit_of(const ReportFormat& options) {
    return options.bit_mode ? "bit" : "byte";
}

// The table's columns: name, statistic, expected value, score kind and
// score, p-value, tail, result. Each is as wide as its widest cell, and two
// spaces part them, so no value runs into the next however long it is.
constexpr int COLUMNS = 8;
using Row = std::array<std::string, COLUMNS>;
// Indexed by column, in the order test_row fills its cells: a column moved there must move here
// and in the heading row too.
constexpr std::array<bool, COLUMNS> RIGHT_ALIGNED = {false, true, true,  false,
                                                     true,  true, false, false};
constexpr const char* COLUMN_GAP = "  ";

Row test_row(const TestOutcome& test, const Evaluation& evaluation) {
    Field statistic;
    Field expected;
    Field score;
    Field p_value;
    // z scores get four decimals, scores of another kind two.
    const char* score_format = test.score_kind == ScoreKind::z ? "%.4f" : "%.2f";
    // The strings copy their cells, so the row outlives the Field buffers of this call.
    return Row{test.name,
               number(statistic, "%.6f", test.statistic, "undefined"),
               number(expected, "%.6f", test.expected, "undefined"),
               score_kind_name(test.score_kind),
               number(score, score_format, test.score, "undefined"),
               number(p_value, "%.3e", test.p_value, "-"),
               tail_name(test),
               result_word(test, evaluation)};
}

void print_table(const Evaluation& evaluation) {
    std::vector<Row> rows;
    // The heading is measured like the other rows. "Score" stands over the score's kind, and the
    // score itself has an empty heading.
    rows.push_back(Row{"Test", "Statistic", "Expected", "Score", "", "p-value", "Tail", "Result"});
    for (int i = 0; i < evaluation.tests.count; ++i) {
        rows.push_back(test_row(evaluation.tests.items[i], evaluation));
    }
    std::array<std::size_t, COLUMNS> widths{};
    for (const Row& row : rows) {
        for (int c = 0; c < COLUMNS; ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (int c = 0; c < COLUMNS; ++c) {
            // Cannot wrap below zero, as the width is the maximum over these same rows. With
            // "rank-128" (8 characters) as the widest name, "gap" gets 5 spaces.
            const std::string padding(widths[c] - row[c].size(), ' ');
            if (c > 0) {
                line += COLUMN_GAP;
            }
            if (RIGHT_ALIGNED[c]) {
                line += padding + row[c];
            } else {
                line += row[c];
                // The last column is left unpadded, so lines don't end in filler spaces.
                if (c + 1 < COLUMNS) {
                    line += padding;
                }
            }
        }
        std::puts(line.c_str());
    }
}

// "gap, rank-128; " before the count of judged tests, when any failed or is suspect.
std::string flagged_names(const Evaluation& evaluation, const char* separator) {
    std::string names;
    for (int k = 0; k < evaluation.flagged_count; ++k) {
        if (k > 0) {
            names += separator;
        }
        // `flagged` holds indices into tests.items, not names. With none flagged the result is
        // empty, which print_text tests for.
        names += evaluation.tests.items[evaluation.flagged[k]].name;
    }
    return names;
}

void print_text(const Evaluation& evaluation, const ReportFormat& options) {
    std::puts("\nTests against independent uniform samples:");
    print_table(evaluation);
    const MinEntropy& figure = evaluation.min_entropy;
    if (figure.judged) {
        std::printf(
            "Min-entropy = %f bits per %s (most common value %d: share %f, upper bound %f).\n",
            figure.bits_per_sample, unit_of(options), figure.most_common_value,
            figure.most_common_share, figure.upper_bound);
    } else {
        std::printf("Min-entropy: %s.\n", figure.reason);
    }
    // With nothing judged, the count and the levels are left out.
    if (evaluation.verdict == Verdict::too_little_data) {
        std::printf("Verdict: %s (no test can be judged).\n", verdict_name(evaluation.verdict));
        return;
    }
    std::string flagged = flagged_names(evaluation, ", ");
    if (!flagged.empty()) {
        flagged += "; ";
    }
    std::printf(
        "Verdict: %s (%s%d tests judged; a test fails below p = %.2e, is suspect below %.2e).\n",
        verdict_name(evaluation.verdict), flagged.c_str(), evaluation.judged_count,
        evaluation.fail_level, evaluation.suspect_level);
}

void print_csv(const Evaluation& evaluation) {
    // The leading number tells the kinds of record apart: 6 names the columns of the 7s, one per
    // test, and 8 is the summary. Result comes before Tail here, unlike in the text table.
    std::puts("6,Test,Statistic,Expected,Score-Kind,Score,P-Value,Result,Tail");
    for (int i = 0; i < evaluation.tests.count; ++i) {
        const TestOutcome& test = evaluation.tests.items[i];
        Field statistic;
        Field expected;
        Field score;
        Field p_value;
        // A missing value leaves its field empty but keeps its comma, so later columns stay in
        // place.
        std::printf("7,%s,%s,%s,%s,%s,%s,%s,%s\n", test.name,
                    number(statistic, "%f", test.statistic, ""),
                    number(expected, "%f", test.expected, ""), score_kind_name(test.score_kind),
                    number(score, "%f", test.score, ""), number(p_value, "%e", test.p_value, ""),
                    result_word(test, evaluation), tail_name(test));
    }
    const MinEntropy& figure = evaluation.min_entropy;
    Field fail_level;
    Field suspect_level;
    Field bits;
    Field share;
    Field bound;
    Field value;
    // A negative value means there is no most common one; 0 is a real sample value and is printed.
    if (figure.most_common_value >= 0) {
        std::snprintf(value, FIELD_SIZE, "%d", figure.most_common_value);
    } else {
        value[0] = '\0';
    }
    // Written whatever the verdict. Flagged names are joined by semicolons, since a comma would
    // split this last field.
    std::printf("8,%s,%d,%s,%s,%s,%s,%s,%s,%s\n", verdict_name(evaluation.verdict),
                evaluation.judged_count, number(fail_level, "%e", evaluation.fail_level, ""),
                number(suspect_level, "%e", evaluation.suspect_level, ""),
                number(bits, "%f", figure.bits_per_sample, ""), value,
                number(share, "%f", figure.most_common_share, ""),
                number(bound, "%f", figure.upper_bound, ""),
                flagged_names(evaluation, ";").c_str());
}

}  // namespace

void print_evaluation(const Evaluation& evaluation, const ReportFormat& options) {
    if (options.csv_output) {
        print_csv(evaluation);
    } else {
        print_text(evaluation, options);
    }
}

}  // namespace rngscan
