// The report writer on hand-built results: every form of the report byte for
// byte, and the lines whose wording depends on a threshold.
#include "report/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/example_totals.h"
#include "support/captured_stdout.h"
#include "support/example_reports.h"

namespace rngscan {
namespace {

using namespace testing_support;

// The minus sets the NaN's sign, which the expected texts show as "-nan".
const double NEGATIVE_NAN = -std::numeric_limits<double>::quiet_NaN();

// Runs print_report with file descriptor 1 pointed at a temporary file.
std::string printed(const Results& results, const Accumulators& acc, const ReportFormat& options) {
    return testing_support::captured_stdout([&] { print_report(results, acc, options); });
}

// The tests pass three bare booleans, so their order matters: bit mode, histogram, CSV.
ReportFormat options_of(bool bit_mode, bool show_histogram, bool csv_output) {
    return ReportFormat{bit_mode, show_histogram, csv_output};
}

// Both forms are printed from the same results, without a histogram, so only the CSV flag changes
// between the two checks.
TEST(Report, AscendingBytesTextAndCsv) {
    const Accumulators acc = ascending_accumulators();
    const Results r = ascending_results();
    EXPECT_EQ(printed(r, acc, options_of(false, false, false)), ASCENDING_TEXT);
    EXPECT_EQ(printed(r, acc, options_of(false, false, true)), ASCENDING_CSV);
}

// The six bytes 0, 0, 0, 255, 255, 255 in bit mode: 24 zero bits, then 24 ones.
TEST(Report, SixBytesInBitModeCsvWithHistogram) {
    const Accumulators acc = six_bytes_bit_accumulators();
    const Results r = six_bytes_bit_results();
    EXPECT_EQ(printed(r, acc, options_of(true, true, true)), SIX_BYTES_BIT_CSV_HISTOGRAM);
}

// The fractions must come from the counts at print time: the stored
// probabilities are left at zero here.
TEST(Report, TextHistogramPrecedesTheReport) {
    const std::string text = "Hello, world\n";
    Accumulators acc;
    acc.total_samples = text.size();
    for (const char c : text) {
        // Plain char may be signed, and a negative value would index before the start of the
        // counts; the cast keeps the index within 0 to 255.
        acc.counts[static_cast<unsigned char>(c)] += 1;
    }
    // Ending the expected text with the first words of the report proves that nothing stands
    // between histogram and report. The entropy's value comes after the compared prefix and plays
    // no part.
    const std::string expected = std::string(HELLO_HISTOGRAM) + "Entropy = ";
    const std::string out = printed(Results{}, acc, options_of(false, true, false));
    EXPECT_EQ(out.substr(0, expected.size()), expected);
}

// The values sit on both sides of each edge: 32 (the space) and 127 leave the column blank, while
// 33 and 126, the first and last that are shown, print their character. 128 and 255 stand for the
// upper half.
TEST(Report, DisplayCharacterOnlyForPrintableAscii) {
    Accumulators acc;
    for (const int value : {0, 31, 32, 33, 126, 127, 128, 255}) {
        acc.counts[value] = 1;
    }
    // Must match the number of values set above, so that each row's fraction is 1 / 8 = 0.125000.
    acc.total_samples = 8;
    const std::string out = printed(Results{}, acc, options_of(false, true, false));
    // The cut falls on the empty line before the total, so the last row keeps its own newline.
    // Comparing the whole block also proves that values with a count of zero get no row.
    EXPECT_EQ(out.substr(0, out.find("\nTotal:")),
              "Value Char Occurrences Fraction\n"
              "  0                1   0.125000\n"
              " 31                1   0.125000\n"
              " 32                1   0.125000\n"
              " 33   !            1   0.125000\n"
              "126   ~            1   0.125000\n"
              "127                1   0.125000\n"
              "128                1   0.125000\n"
              "255                1   0.125000\n");
}

// What the statistics give for an empty input: negative NaNs, an undefined
// serial correlation and the probability 1 of a NaN chi-square.
Results empty_results() {
    Results r;
    r.probabilities.fill(NEGATIVE_NAN);
    r.entropy = NEGATIVE_NAN;
    r.chi_square = NEGATIVE_NAN;
    // Lies above 0.9999, so the text report uses its "more than" wording for the chi-square line.
    r.chi_square_probability = 1.0;
    r.mean = NEGATIVE_NAN;
    r.monte_carlo_pi = NEGATIVE_NAN;
    // The text report words this value as undefined, while the CSV row prints it as the plain
    // number -100000.000000.
    r.serial_correlation = SERIAL_UNDEFINED;
    r.data_sum = 0.0;
    return r;
}

// The two modes differ only in the unit, which appears four times, and in the mean expected of
// random data. The counts are zero and the figures NaN in both.
std::string empty_text(const std::string& unit, const std::string& random_mean) {
    return "Entropy = -nan bits per " + unit +
           ".\n"
           "\n"
           "Optimum compression would reduce the size\n"
           "of this 0 " +
           unit +
           " file by 0 percent.\n"
           "\n"
           "Chi square distribution for 0 samples is -nan, and randomly\n"
           "would exceed this value more than than 99.99 percent of the times.\n"
           "\n"
           "Arithmetic mean value of data " +
           unit + "s is -nan (" + random_mean +
           " = random).\n"
           "Monte Carlo value for Pi is -nan (error nan percent).\n"
           "Serial correlation coefficient is undefined (all values equal!).\n";
}

// Unlike the text histogram, the CSV one has a row for each value even when its count is zero: 256
// rows for bytes, 2 for bits. With no samples the fraction has no value and prints as "-nan".
std::string empty_csv_histogram(int values) {
    std::string rows = "2,Value,Occurrences,Fraction\n";
    for (int value = 0; value < values; ++value) {
        rows += "3," + std::to_string(value) + ",0,-nan\n";
    }
    return rows;
}

// The eight cases are all the combinations of the three flags.
TEST(Report, EmptyInputInEveryForm) {
    // The CSV names no unit, so byte and bit mode share this text. The leading number tells the
    // kinds of row apart: 0 and 1 for the figures' header and values, 2 and 3 for the histogram's.
    const std::string csv =
        "0,File,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n"
        "1,0,-nan,-nan,-nan,-nan,-100000.000000\n";
    // No value occurred, so there are no rows between the header and the empty line. The total
    // still shows a fraction of 1.000000, not a NaN.
    const std::string empty_histogram =
        "Value Char Occurrences Fraction\n"
        "\n"
        "Total:             0   1.000000\n"
        "\n";
    struct Case {
        ReportFormat options;
        std::string expected;
    };
    const std::vector<Case> cases{
        {options_of(false, false, false), empty_text("byte", "127.5")},
        {options_of(true, false, false), empty_text("bit", "0.5")},
        {options_of(false, true, false), empty_histogram + empty_text("byte", "127.5")},
        {options_of(true, true, false), empty_histogram + empty_text("bit", "0.5")},
        {options_of(false, false, true), csv},
        {options_of(true, false, true), csv},
        {options_of(false, true, true), csv + empty_csv_histogram(256)},
        {options_of(true, true, true), csv + empty_csv_histogram(2)},
    };
    // Left at its defaults, with no samples: the zeros in the expected texts come from here, the
    // NaNs from empty_results().
    const Accumulators acc;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "bit " << c.options.bit_mode << " histogram " << c.options.show_histogram
                     << " csv " << c.options.csv_output);
        EXPECT_EQ(printed(empty_results(), acc, c.options), c.expected);
    }
}

// Returns the line of the text report that starts with `prefix` (without its newline).
std::string line_starting(const std::string& report, const std::string& prefix) {
    // The newline in front ties the prefix to the start of a line. The very first line of a report
    // has none before it and so can't be found this way.
    const std::size_t start = report.find("\n" + prefix);
    if (start == std::string::npos) {
        // This text equals no expected line, so the comparison in the test fails and its message
        // shows which prefix was missing.
        return "<no line starting with " + prefix + ">";
    }
    // Skips the newline that was matched and stops before the next one. In "a\nof this\n" the
    // newlines are at 1 and 9, so 9 - 1 - 1 = 7 characters are taken from position 2.
    return report.substr(start + 1, report.find('\n', start + 1) - start - 1);
}

// The expected percentage is the share of the largest entropy, 8 for bytes and 1 for bits, that is
// not used, cut to a whole number. An entropy of 7.99 leaves 0.125 percent and prints 0; 0.25 in
// bit mode leaves 75. A NaN or a value just above the largest prints a plain 0 with no sign.
TEST(Report, CompressionPercentage) {
    struct Case {
        bool bit_mode;
        double entropy;
        const char* line;
    };
    const std::vector<Case> cases{
        {false, 8.0, "of this 1000 byte file by 0 percent."},
        {false, 0.0, "of this 1000 byte file by 100 percent."},
        {false, 7.0, "of this 1000 byte file by 12 percent."},  // 12.5 truncates
        {false, 7.99, "of this 1000 byte file by 0 percent."},
        {false, 8.000000001, "of this 1000 byte file by 0 percent."},  // a hair above M
        {false, NEGATIVE_NAN, "of this 1000 byte file by 0 percent."},
        {true, 0.25, "of this 1000 bit file by 75 percent."},
        {true, 0.999, "of this 1000 bit file by 0 percent."},
        {true, 0.0, "of this 1000 bit file by 100 percent."},
    };
    Accumulators acc;
    acc.total_samples = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entropy);
        Results r;
        r.entropy = c.entropy;
        const std::string out = printed(r, acc, options_of(c.bit_mode, false, false));
        EXPECT_EQ(line_starting(out, "of this"), c.line);
    }
}

// Both limits are strict: exactly 0.0001 and exactly 0.9999 still print as numbers, and only
// values beyond them get the "less than" or "more than" wording. A NaN takes the low wording, and
// a probability that rounding has pushed just above 1 takes the high one.
TEST(Report, ProbabilityLineAtItsThresholds) {
    struct Case {
        double probability;
        const char* line;
    };
    const std::vector<Case> cases{
        {0.0, "would exceed this value less than 0.01 percent of the times."},
        {0.00009999, "would exceed this value less than 0.01 percent of the times."},
        {NEGATIVE_NAN, "would exceed this value less than 0.01 percent of the times."},
        {0.0001, "would exceed this value 0.01 percent of the times."},
        {0.4882225179, "would exceed this value 48.82 percent of the times."},
        {0.9999, "would exceed this value 99.99 percent of the times."},
        {0.99990001, "would exceed this value more than than 99.99 percent of the times."},
        {1.00000000014, "would exceed this value more than than 99.99 percent of the times."},
    };
    Accumulators acc;
    acc.total_samples = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probability);
        Results r;
        r.chi_square_probability = c.probability;
        const std::string out = printed(r, acc, options_of(false, false, false));
        // Every form is followed by one empty line before the mean.
        EXPECT_EQ(line_starting(out, "would exceed"), c.line);
        // Looks for the line together with what follows it, since line_starting() drops the
        // newline and can't show the empty line.
        EXPECT_NE(out.find(std::string(c.line) + "\n\nArithmetic mean"), std::string::npos);
    }
}

TEST(Report, MonteCarloAndSerialCorrelationLines) {
    struct Case {
        double pi;
        double serial;
        const char* pi_line;
        const char* serial_line;
    };
    const std::vector<Case> cases{
        {4.0, -1.0, "Monte Carlo value for Pi is 4.000000000 (error 27.32 percent).",
         "Serial correlation coefficient is -1.000000 (totally uncorrelated = 0.0)."},
        {NEGATIVE_NAN, -99999.0, "Monte Carlo value for Pi is -nan (error nan percent).",
         "Serial correlation coefficient is -99999.000000 (totally uncorrelated = 0.0)."},
        {3.141592653589793, -99999.5,
         "Monte Carlo value for Pi is 3.141592654 (error 0.00 percent).",
         "Serial correlation coefficient is undefined (all values equal!)."},
        {0.0, SERIAL_UNDEFINED, "Monte Carlo value for Pi is 0.000000000 (error 100.00 percent).",
         "Serial correlation coefficient is undefined (all values equal!)."},
    };
    Accumulators acc;
    acc.total_samples = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pi);
        Results r;
        r.monte_carlo_pi = c.pi;
        r.serial_correlation = c.serial;
        const std::string out = printed(r, acc, options_of(false, false, false));
        EXPECT_EQ(line_starting(out, "Monte Carlo"), c.pi_line);
        EXPECT_EQ(line_starting(out, "Serial"), c.serial_line);
        // Checked apart from the lines, because line_starting() would return the last line just
        // the same if its newline were missing.
        EXPECT_EQ(out.substr(out.size() - 1), "\n");
    }
}

}  // namespace
}  // namespace rngscan
