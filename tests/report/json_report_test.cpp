// The -j line on hand-built results: the whole object for known inputs, and
// which statistic is null for which reason.
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "report/example_totals.h"
#include "support/example_reports.h"

namespace rngscan {
namespace {

using testing_support::ascending_accumulators;
using testing_support::ascending_json;
using testing_support::ascending_results;

// Accumulators and Results are set by hand and given to json_report, whose returned line is
// compared whole where the input is small and in parts where only some members matter. The
// accumulators supply the exact totals, the byte count and the histogram; the results supply the
// statistics, and the sample and point counts help explain the missing ones. The two structures
// are filled separately, so a case must keep them in agreement. The NaN has its sign bit set,
// which printf may show as "-nan"; the JSON must be null all the same.
const double NEGATIVE_NAN = -std::numeric_limits<double>::quiet_NaN();

// json_output is set for completeness of the options; the tests call json_report directly, so no
// other form can be chosen here.
ReportFormat options_of(bool bit_mode, bool show_histogram) {
    ReportFormat options;
    options.bit_mode = bit_mode;
    options.show_histogram = show_histogram;
    options.json_output = true;
    return options;
}

TEST(JsonReport, AscendingBytesWholeLine) {
    const Accumulators acc = ascending_accumulators();
    const Results r = ascending_results();
    EXPECT_EQ(json_report(r, acc, options_of(false, false), nullptr), ascending_json("null"));
    // A null name is written as JSON null, while a given one becomes a string with its quotes
    // escaped.
    EXPECT_EQ(json_report(r, acc, options_of(false, false), "dir/a \"b\".bin"),
              ascending_json("\"dir/a \\\"b\\\".bin\""));
    // The histogram is the last member.
    std::string histogram = ",\"histogram\":[";
    // Counts are written as strings, like the totals, so that a reader using doubles cannot round
    // them. Only the first entry goes without a comma.
    for (int value = 0; value < 256; ++value) {
        histogram += value == 0 ? "\"1\"" : ",\"1\"";
    }
    const std::string plain = ascending_json("null");
    // Dropping the last two characters removes the closing brace and the newline, which leaves the
    // object open for one more member; "]}\n" then closes both the array and the object.
    EXPECT_EQ(json_report(r, acc, options_of(false, true), nullptr),
              plain.substr(0, plain.size() - 2) + histogram + "]}\n");
}

// The six bytes 0, 0, 0, 255, 255, 255 in bit mode: 24 zero bits, then 24
// ones; 23 neighbouring pairs of ones, and the wrap-around pair (1, 0) adds
// nothing. The size is in bytes, the totals in bits.
TEST(JsonReport, SixBytesInBitModeWithHistogram) {
    const Accumulators acc = testing_support::six_bytes_bit_accumulators();
    const Results r = testing_support::six_bytes_bit_results();
    // 48 samples are bits, hence 48 / 8 = 6 bytes. The serial correlation is (48*23 - 24*24) /
    // (48*24 - 24*24) = 528 / 576 = 0.91666..., and the error for 4 is (4 - pi) / pi, about 27.32
    // percent. In bit mode the histogram has two entries, not 256.
    EXPECT_EQ(json_report(r, acc, options_of(true, true), nullptr),
              "{\"schema\":1,\"input\":{\"name\":null,\"bytes\":\"6\"},\"mode\":\"bit\","
              "\"totals\":{\"samples\":\"48\",\"sum\":\"24\",\"sum_squares\":\"24\","
              "\"sum_products\":\"23\",\"monte_carlo_points\":\"1\",\"monte_carlo_inside\":\"1\"},"
              "\"statistics\":{\"entropy\":1,\"compression_percent\":0,\"chi_square\":0,"
              "\"chi_square_probability\":1,\"mean\":0.5,\"monte_carlo_pi\":4,"
              "\"monte_carlo_error_percent\":27.323954473516274,"
              "\"serial_correlation\":0.9166666666666666},"
              "\"undefined\":{},\"histogram\":[\"24\",\"24\"]}\n");
}

// Totals past 2^64 (a 128-bit sum of squares) and counts past 2^53 are
// written digit for digit.
TEST(JsonReport, LargeTotalsAreExact) {
    Accumulators acc;
    // 2^53 + 1 is the first integer a double cannot hold; a detour through double would end in 992
    // instead of 993.
    acc.total_samples = (std::uint64_t{1} << 53) + 1;
    acc.counts[255] = acc.total_samples;
    acc.sum = Total{acc.total_samples} * 255;
    // The count is widened to Total before the multiplication. In 64 bits the product, about
    // 5.86e20, would wrap, since 2^64 is about 1.8e19.
    acc.sum_squares = Total{acc.total_samples} * 65025;
    acc.sum_products = acc.sum_squares;
    acc.mc_points = std::numeric_limits<std::int64_t>::max();
    // One less than the points, so that swapping the two members would be noticed.
    acc.mc_inside = std::numeric_limits<std::int64_t>::max() - 1;
    // Default results do not belong to these totals, so the statistics are left unchecked and only
    // the exact parts are searched for.
    const std::string line = json_report(Results{}, acc, options_of(false, true), nullptr);
    EXPECT_NE(line.find("\"input\":{\"name\":null,\"bytes\":\"9007199254740993\"}"),
              std::string::npos);
    EXPECT_NE(line.find("\"totals\":{\"samples\":\"9007199254740993\","
                        "\"sum\":\"2296835809958953215\","
                        "\"sum_squares\":\"585693131539533069825\","
                        "\"sum_products\":\"585693131539533069825\","
                        "\"monte_carlo_points\":\"9223372036854775807\","
                        "\"monte_carlo_inside\":\"9223372036854775806\"}"),
              std::string::npos);
    // Value 255 holds all the samples and is the last histogram entry, so its count must be
    // followed directly by the end of the line.
    EXPECT_NE(line.find(",\"9007199254740993\"]}\n"), std::string::npos);
}

// Each undefined statistic is null and named in "undefined" with its cause;
// the defined ones are numbers and are not named there.
TEST(JsonReport, UndefinedStatisticsAreNullWithTheirReason) {
    // The last two members hold the expected text inside the braces of "statistics" and
    // "undefined", without the braces.
    struct Case {
        const char* what;
        std::uint64_t samples;
        std::int64_t points;
        Results results;
        const char* statistics;
        const char* undefined;
    };
    Results empty;
    empty.entropy = NEGATIVE_NAN;
    empty.chi_square = NEGATIVE_NAN;
    // An ordinary number, yet null is expected: the writer cannot judge this statistic by its own
    // value alone.
    empty.chi_square_probability = 1.0;  // what the probability gives a NaN
    empty.mean = NEGATIVE_NAN;
    empty.monte_carlo_pi = NEGATIVE_NAN;
    // SERIAL_UNDEFINED marks the absence here and in the next case, but the reasons differ:
    // "no_samples" for 0 samples, "all_samples_equal" for 3. The marker alone does not decide the
    // reason.
    empty.serial_correlation = SERIAL_UNDEFINED;
    // Three equal bytes 0x41: no point, all samples equal.
    Results constant;
    constant.entropy = 0.0;
    // With 3 / 256 expected per value, three equal bytes give 3 * 256 - 3 = 765.
    constant.chi_square = 765.0;
    constant.chi_square_probability = 0.0;
    constant.mean = 65.0;
    constant.monte_carlo_pi = NEGATIVE_NAN;
    constant.serial_correlation = SERIAL_UNDEFINED;
    // Just above the undefined value is a number like any other.
    Results near_undefined = constant;
    // An estimate of 0 is a real result, not a missing one; its error is |0 - pi| / pi, or 100
    // percent.
    near_undefined.monte_carlo_pi = 0.0;
    near_undefined.serial_correlation = -99999.0;
    const std::vector<Case> cases{
        {"empty", 0, 0, empty,
         "\"entropy\":null,\"compression_percent\":null,\"chi_square\":null,"
         "\"chi_square_probability\":null,\"mean\":null,\"monte_carlo_pi\":null,"
         "\"monte_carlo_error_percent\":null,\"serial_correlation\":null",
         "\"entropy\":\"no_samples\",\"compression_percent\":\"no_samples\","
         "\"chi_square\":\"no_samples\",\"chi_square_probability\":\"no_samples\","
         "\"mean\":\"no_samples\",\"monte_carlo_pi\":\"no_monte_carlo_points\","
         "\"monte_carlo_error_percent\":\"no_monte_carlo_points\","
         "\"serial_correlation\":\"no_samples\""},
        {"three equal bytes", 3, 0, constant,
         "\"entropy\":0,\"compression_percent\":100,\"chi_square\":765,"
         "\"chi_square_probability\":0,\"mean\":65,\"monte_carlo_pi\":null,"
         "\"monte_carlo_error_percent\":null,\"serial_correlation\":null",
         "\"monte_carlo_pi\":\"no_monte_carlo_points\","
         "\"monte_carlo_error_percent\":\"no_monte_carlo_points\","
         "\"serial_correlation\":\"all_samples_equal\""},
        {"serial correlation -99999", 6, 1, near_undefined,
         "\"entropy\":0,\"compression_percent\":100,\"chi_square\":765,"
         "\"chi_square_probability\":0,\"mean\":65,\"monte_carlo_pi\":0,"
         "\"monte_carlo_error_percent\":100,\"serial_correlation\":-99999",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Accumulators acc;
        // Only the sample and point counts are set, and the rest stays as constructed, so the
        // totals earlier in the line do not fit the case and are not compared.
        acc.total_samples = c.samples;
        acc.mc_points = c.points;
        const std::string line = json_report(c.results, acc, options_of(false, false), nullptr);
        // Without a histogram "undefined" is the last member, so the expected text reaches to the
        // end of the line, and the last case shows it as an empty object.
        const std::string expected = std::string("\"statistics\":{") + c.statistics +
                                     "},\"undefined\":{" + c.undefined + "}}\n";
        // Stops a line that is too short before the subtraction below, which is unsigned and would
        // wrap to a huge position and make substr throw.
        ASSERT_GE(line.size(), expected.size());
        EXPECT_EQ(line.substr(line.size() - expected.size()), expected);
    }
}

}  // namespace
}  // namespace rngscan
