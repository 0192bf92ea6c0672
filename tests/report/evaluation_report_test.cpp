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

// Three builder functions fill an Evaluation by hand, printed() passes it to print_evaluation and
// returns what reached stdout, and the two tests compare that with literal output, one as text and
// one as CSV. Nothing is computed from samples here, so the builders must keep the fields
// consistent themselves: counts with the slots filled, flagged indices with the p-values, levels
// with the number of judged tests. Both tests print the same evaluations, so a value changed in a
// builder usually needs new expectations in both forms.
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// print_evaluation writes to stdout instead of returning a string, so the call runs inside the
// capture helper. Options other than csv_output keep their defaults.
std::string printed(const Evaluation& evaluation, bool csv_output) {
    ReportFormat options{};
    options.csv_output = csv_output;
    return testing_support::captured_stdout([&] { print_evaluation(evaluation, options); });
}

// Three judged tests (a pass, a suspect one, a failure) and two that are not.
Evaluation mixed() {
    Evaluation e{};
    // The order is name, statistic, expected value, score, kind of score, p-value, judged or not,
    // and the reason when not judged. A ninth value, left out here, marks an upper-tail test;
    // without it the Tail column reads "both".
    e.tests.items[0] = {"chi-square",          201.5,  255.0, 201.5,
                        ScoreKind::chi_square, 0.0123, true,  nullptr};
    // Suspect because 2.1e-5 lies between the two levels set below, about 3.33e-7 and 3.33e-4. The
    // outcome holds no such word, so the Result column has to come from comparing the p-value with
    // the levels.
    e.tests.items[1] = {"mean", 127.75, 127.5, 4.25, ScoreKind::z, 2.1e-5, true, nullptr};
    e.tests.items[2] = {"monte-carlo", 2.9, 3.1415926, -90.5, ScoreKind::z, 0.0, true, nullptr};
    // Here the statistic and score are missing but the expected value is known, while bit-0 below
    // has all three and lacks just the p-value. The pair shows that undefined cells are decided
    // column by column, not for the whole row.
    e.tests.items[3] = {"serial-correlation", NAN_VALUE, -0.001, NAN_VALUE,
                        ScoreKind::z,         NAN_VALUE, false,  "all values equal"};
    e.tests.items[4] = {"bit-0", 0.5, 0.5, 0.0, ScoreKind::z, NAN_VALUE, false, "not enough data"};
    e.tests.count = 5;
    // The most common value, its share, the upper bound of that share, the bits, and the maximum
    // bits. The numbers agree with each other: -log2(0.26) is 1.943416.
    e.min_entropy = {65, 0.25, 0.26, 1.943416, 8.0, true, nullptr};
    // Indices into tests.items, not names: 1 is mean and 2 is monte-carlo. A suspect test is
    // flagged as well as a failed one, and the verdict line lists both.
    e.flagged = {1, 2};
    e.flagged_count = 2;
    e.judged_count = 3;
    // Both levels are divided by the number of judged tests, 3, not by the 5 rows.
    e.fail_level = 1e-6 / 3;
    e.suspect_level = 1e-3 / 3;
    e.verdict = Verdict::fail;
    return e;
}

// Values wider than any header, and a test of the upper tail.
Evaluation wide() {
    Evaluation e{};
    // At 14 characters the statistic outgrows its 9-character header, so the column must widen and
    // the header move right with it.
    e.tests.items[0] = {"chi-square", 4778849.955787, 255.0,  4778849.955787, ScoreKind::chi_square,
                        0.0,          true,           nullptr};
    // The trailing true selects the upper tail. "upper" is one character longer than "Tail" and
    // "both", which also shifts the Result column.
    e.tests.items[1] = {"rank-1024", 3968.0, 3.4,     3968.0, ScoreKind::deficiency,
                        0.0,         true,   nullptr, true};
    e.tests.count = 2;
    e.min_entropy = {0, 1.0, 1.0, 0.0, 8.0, true, nullptr};
    // Index 0 is a real entry here, so flagged_count has to say how many indices count; a zero
    // cannot serve as an end mark.
    e.flagged = {0, 1};
    e.flagged_count = 2;
    e.judged_count = 2;
    e.fail_level = 1e-6 / 2;
    e.suspect_level = 1e-3 / 2;
    e.verdict = Verdict::fail;
    return e;
}

Evaluation nothing_judged() {
    Evaluation e{};
    e.tests.items[0] = {"chi-square",          NAN_VALUE, 255.0, NAN_VALUE,
                        ScoreKind::chi_square, NAN_VALUE, false, "not enough data"};
    e.tests.count = 1;
    // The value is -1 because 0 is a possible most common value, as wide() has it. The false and
    // the reason replace the whole sentence about min-entropy.
    e.min_entropy = {-1, NAN_VALUE, NAN_VALUE, NAN_VALUE, 8.0, false, "not enough data"};
    e.judged_count = 0;
    e.fail_level = NAN_VALUE;
    e.suspect_level = NAN_VALUE;
    e.verdict = Verdict::too_little_data;
    return e;
}

TEST(EvaluationReport, Text) {
    // Text rounds the score by its kind: z to four decimals, chi-square to two, so 201.5 reads
    // 201.50. A missing number reads "undefined", a missing p-value "-".
    EXPECT_EQ(printed(mixed(), false),
              "\n"
              "Tests against independent uniform samples:\n"
              "Test                 Statistic    Expected  Score                    p-value  Tail  "
              "Result\n"
              "chi-square          201.500000  255.000000  chi-square     201.50  1.230e-02  both  "
              "pass\n"
              "mean                127.750000  127.500000  z              4.2500  2.100e-05  both  "
              "suspect\n"
              "monte-carlo           2.900000    3.141593  z            -90.5000  0.000e+00  both  "
              "fail\n"
              "serial-correlation   undefined   -0.001000  z           undefined          -  both  "
              "all values equal\n"
              "bit-0                 0.500000    0.500000  z              0.0000          -  both  "
              "not enough data\n"
              "Min-entropy = 1.943416 bits per byte (most common value 65: share 0.250000, upper "
              "bound 0.260000).\n"
              "Verdict: FAIL (mean, monte-carlo; 3 tests judged; a test fails below p = 3.33e-07, "
              "is suspect below 3.33e-04).\n");
    // The deficiency score takes two decimals like chi-square. The levels are 1e-6 / 2 and 1e-3 /
    // 2, printed as 5.00e-07 and 5.00e-04.
    EXPECT_EQ(printed(wide(), false),
              "\n"
              "Tests against independent uniform samples:\n"
              "Test             Statistic    Expected  Score                     p-value  Tail   "
              "Result\n"
              "chi-square  4778849.955787  255.000000  chi-square  4778849.96  0.000e+00  both   "
              "fail\n"
              "rank-1024      3968.000000    3.400000  deficiency     3968.00  0.000e+00  upper  "
              "fail\n"
              "Min-entropy = 0.000000 bits per byte (most common value 0: share 1.000000, upper "
              "bound 1.000000).\n"
              "Verdict: FAIL (chi-square, rank-1024; 2 tests judged; a test fails below p = "
              "5.00e-07, is suspect below 5.00e-04).\n");
    EXPECT_EQ(printed(nothing_judged(), false),
              "\n"
              "Tests against independent uniform samples:\n"
              "Test        Statistic    Expected  Score                  p-value  Tail  Result\n"
              "chi-square  undefined  255.000000  chi-square  undefined        -  both  not enough "
              "data\n"
              "Min-entropy: not enough data.\n"
              "Verdict: TOO LITTLE DATA (no test can be judged).\n");
}

TEST(EvaluationReport, Csv) {
    // CSV gives the score six decimals whatever its kind and leaves a missing number empty.
    // Flagged names are joined with semicolons so that they stay one field of record 8.
    EXPECT_EQ(
        printed(mixed(), true),
        "6,Test,Statistic,Expected,Score-Kind,Score,P-Value,Result,Tail\n"
        "7,chi-square,201.500000,255.000000,chi-square,201.500000,1.230000e-02,pass,both\n"
        "7,mean,127.750000,127.500000,z,4.250000,2.100000e-05,suspect,both\n"
        "7,monte-carlo,2.900000,3.141593,z,-90.500000,0.000000e+00,fail,both\n"
        "7,serial-correlation,,-0.001000,z,,,all values equal,both\n"
        "7,bit-0,0.500000,0.500000,z,0.000000,,not enough data,both\n"
        "8,FAIL,3,3.333333e-07,3.333333e-04,1.943416,65,0.250000,0.260000,mean;monte-carlo\n");
    EXPECT_EQ(
        printed(wide(), true),
        "6,Test,Statistic,Expected,Score-Kind,Score,P-Value,Result,Tail\n"
        "7,chi-square,4778849.955787,255.000000,chi-square,4778849.955787,0.000000e+00,fail,"
        "both\n"
        "7,rank-1024,3968.000000,3.400000,deficiency,3968.000000,0.000000e+00,fail,upper\n"
        "8,FAIL,2,5.000000e-07,5.000000e-04,0.000000,0,1.000000,1.000000,chi-square;rank-1024\n");
    // Record 8 keeps its ten fields when nothing is judged: after the count 0, the levels, the
    // min-entropy figures and the flagged names are seven empty ones.
    EXPECT_EQ(printed(nothing_judged(), true),
              "6,Test,Statistic,Expected,Score-Kind,Score,P-Value,Result,Tail\n"
              "7,chi-square,,255.000000,chi-square,,,not enough data,both\n"
              "8,TOO LITTLE DATA,0,,,,,,,\n");
}

}  // namespace
}  // namespace rngscan
