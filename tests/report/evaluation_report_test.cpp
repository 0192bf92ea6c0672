// The tests section on hand-built evaluations, byte for byte: the columns,
// the rows of tests that are not judged or have no value, and the verdict
// line, as text and as CSV records 6 to 8.
#include "report/evaluation_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/captured_stdout.h"

namespace rngscan {
namespace {

// Marks a value that does not exist. The text shows it as "undefined", or as "-" for a p-value,
// and the CSV leaves the field empty.
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

std::string printed(const Evaluation& evaluation, bool csv_output) {
    RunOptions options{};
    options.csv_output = csv_output;
    return testing_support::captured_stdout([&] { print_evaluation(evaluation, options); });
}

// Three judged tests (a pass, a suspect one, a failure) and two that are not.
Evaluation mixed() {
    Evaluation e{};
    // 0.0123 lies above the suspect level of 1e-3 / 3, about 3.33e-4, so the row reads "pass".
    e.tests.items[0] = {"chi-square",          201.5,  255.0, 201.5,
                        ScoreKind::chi_square, 0.0123, true,  nullptr};
    // 2.1e-5 lies between the two levels, below 3.33e-4 but above 3.33e-7, which makes it suspect
    // and not a failure.
    e.tests.items[1] = {"mean", 127.75, 127.5, 4.25, ScoreKind::z, 2.1e-5, true, nullptr};
    e.tests.items[2] = {"monte-carlo", 2.9, 3.1415926, -90.5, ScoreKind::z, 0.0, true, nullptr};
    // The expected value is printed even though the statistic and score are undefined, and the
    // note takes the place of the result word.
    e.tests.items[3] = {"serial-correlation", NAN_VALUE, -0.001, NAN_VALUE,
                        ScoreKind::z,         NAN_VALUE, false,  "all values equal"};
    // A test can have a statistic and a score and still not be judged: both are printed, and only
    // the p-value is left out.
    e.tests.items[4] = {"bit-0", 0.5, 0.5, 0.0, ScoreKind::z, NAN_VALUE, false, "not enough data"};
    // Must match the items filled above, as it tells how many rows there are to print.
    e.tests.count = 5;
    // The entropy follows from the upper bound, not the share: -log2(0.26) is 1.943416, while the
    // share of 0.25 would give 2.
    e.min_entropy = {65, 0.25, 0.26, 1.943416, 8.0, true, nullptr};
    e.judged_count = 3;
    // Both levels are divided by the number of judged tests, so 1e-6 / 3 prints as 3.33e-07 in the
    // text and 3.333333e-07 in the CSV.
    e.fail_level = 1e-6 / 3;
    e.suspect_level = 1e-3 / 3;
    e.verdict = Verdict::fail;
    return e;
}

Evaluation nothing_judged() {
    Evaluation e{};
    e.tests.items[0] = {"chi-square",          NAN_VALUE, 255.0, NAN_VALUE,
                        ScoreKind::chi_square, NAN_VALUE, false, "not enough data"};
    e.tests.count = 1;
    // The -1 means that there is no most common value. It must not reach the output: the text
    // replaces the whole line, and the CSV leaves the field empty.
    e.min_entropy = {-1, NAN_VALUE, NAN_VALUE, NAN_VALUE, 8.0, false, "not enough data"};
    e.judged_count = 0;
    // With no judged test there is no count to divide by, so neither level has a value.
    e.fail_level = NAN_VALUE;
    e.suspect_level = NAN_VALUE;
    e.verdict = Verdict::too_little_data;
    return e;
}

TEST(EvaluationReport, Text) {
    // A chi-square score has two decimals and a z score four, and a negative score keeps its sign.
    EXPECT_EQ(printed(mixed(), false),
              "\n"
              "Tests against independent uniform samples (two-sided p-values):\n"
              "Test                  Statistic     Expected  Score                   p-value  "
              "Result\n"
              "chi-square           201.500000   255.000000  chi-square    201.50  1.230e-02  "
              "pass\n"
              "mean                 127.750000   127.500000  z             4.2500  2.100e-05  "
              "suspect\n"
              "monte-carlo            2.900000     3.141593  z           -90.5000  0.000e+00  "
              "fail\n"
              "serial-correlation    undefined    -0.001000  z          undefined          -  "
              "all values equal\n"
              "bit-0                  0.500000     0.500000  z             0.0000          -  "
              "not enough data\n"
              "Min-entropy = 1.943416 bits per byte (most common value 65: share 0.250000, upper "
              "bound 0.260000).\n"
              "Verdict: FAIL (3 tests judged; a test fails below p = 3.33e-07, is suspect below "
              "3.33e-04).\n");
    EXPECT_EQ(printed(nothing_judged(), false),
              "\n"
              "Tests against independent uniform samples (two-sided p-values):\n"
              "Test                  Statistic     Expected  Score                   p-value  "
              "Result\n"
              "chi-square            undefined   255.000000  chi-square undefined          -  "
              "not enough data\n"
              "Min-entropy: not enough data.\n"
              "Verdict: TOO LITTLE DATA (no test can be judged).\n");
}

TEST(EvaluationReport, Csv) {
    // Here both kinds of score have six decimals, unlike in the text.
    EXPECT_EQ(printed(mixed(), true),
              "6,Test,Statistic,Expected,Score-Kind,Score,P-Value,Result\n"
              "7,chi-square,201.500000,255.000000,chi-square,201.500000,1.230000e-02,pass\n"
              "7,mean,127.750000,127.500000,z,4.250000,2.100000e-05,suspect\n"
              "7,monte-carlo,2.900000,3.141593,z,-90.500000,0.000000e+00,fail\n"
              "7,serial-correlation,,-0.001000,z,,,all values equal\n"
              "7,bit-0,0.500000,0.500000,z,0.000000,,not enough data\n"
              "8,FAIL,3,3.333333e-07,3.333333e-04,1.943416,65,0.250000,0.260000\n");
    // The last record keeps its nine fields when nothing is judged: six empty ones follow the
    // count of 0, so the columns stay in place for a parser.
    EXPECT_EQ(printed(nothing_judged(), true),
              "6,Test,Statistic,Expected,Score-Kind,Score,P-Value,Result\n"
              "7,chi-square,,255.000000,chi-square,,,not enough data\n"
              "8,TOO LITTLE DATA,0,,,,,,\n");
}

}  // namespace
}  // namespace rngscan
