// The segment map's lines: every number as printf would print it, over values
// of every magnitude and at the rounding ties; the text thresholds; the
// headers; the JSON line; and record 5 against the record 1 of the same input.
#include "report/segment_report.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/example_totals.h"
#include "report/report.h"
#include "scan/reference.h"
#include "stats/chi_square_probability.h"
#include "support/captured_stdout.h"
#include "support/example_reports.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

// Feeds hand-made statistics to the segment writer and compares its text, CSV and JSON lines with
// what snprintf prints or with literal lines. The record helper returns one written record as a
// string, every_statistic puts one value into several fields at once, and awkward_values supplies
// the numbers that stress rounding. Text lines are usually split into words, so padding is judged
// only in the alignment test, which compares complete lines. The last test takes the statistics
// from a reference scan instead and checks a segment's CSV record against the full report of the
// same bytes.
constexpr double INF = std::numeric_limits<double>::infinity();
const double NAN_POSITIVE = std::numeric_limits<double>::quiet_NaN();
// Negation flips only the sign bit of a NaN, and the sign matters because printf shows this one as
// "-nan".
const double NAN_NEGATIVE = -std::numeric_limits<double>::quiet_NaN();

ReportFormat options_of(bool bit_mode, bool csv_output, bool json_output) {
    ReportFormat options;
    options.bit_mode = bit_mode;
    options.csv_output = csv_output;
    options.json_output = json_output;
    return options;
}

// Text is what comes out when neither csv_output nor json_output is set; there is no flag of its
// own for it.
const ReportFormat TEXT = options_of(false, false, false);
const ReportFormat CSV = options_of(false, true, false);

std::string record(std::uint64_t offset, std::uint64_t length, const Results& results,
                   const ReportFormat& options) {
    // The writer appends, so starting from an empty string makes the result exactly one record.
    std::string out;
    append_segment_record(out, offset, length, results, options);
    return out;
}

// printf's own text; room for five %f of the largest doubles.
template <typename... Args>
std::string printf_text(const char* format, Args... args) {
    // The largest double takes 309 digits, a point and 6 decimals, 317 characters with a minus
    // sign. Five of them are 1585, and the two integers of at most 20 digits with their separators
    // still fit in 2048.
    char text[2048];
    const int length = std::snprintf(text, sizeof text, format, args...);
    // snprintf returns the length the full text needs even when it cuts it, so a result of 2048 or
    // more means the expected text was truncated.
    EXPECT_LT(length, static_cast<int>(sizeof text));
    return text;
}

// One value reaches entropy, chi-square, mean, pi and serial correlation, so a single record tries
// it at each precision the line uses. The probability stays at 0.5 because the text line turns it
// into a percentage with its own thresholds, tested separately; here it reads 50.00.
Results every_statistic(double value) {
    Results r;
    r.entropy = value;
    r.chi_square = value;
    r.chi_square_probability = 0.5;
    r.mean = value;
    r.monte_carlo_pi = value;
    r.serial_correlation = value;
    return r;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    // Extraction skips runs of blanks and the final newline, so a value wider than its column
    // changes no field. The line end and the padding therefore need checks of their own.
    for (std::string word; words >> word;) {
        fields.push_back(word);
    }
    return fields;
}

// Values where a fixed conversion goes wrong if it goes wrong anywhere:
// random doubles of every magnitude, the largest and the subnormal ones,
// either side of 2^64, where the integer arithmetic hands over to to_chars,
// decimal halfway points of each precision the lines use and their
// neighbours, exact binary ties (odd multiples of 2^-(p+1) end in a 5 at
// digit p+1), and the special values; every one also negated.
std::vector<double> awkward_values() {
    // Some entries are chosen for how they are stored: 9007199254740993 is 2^53 + 1, which no
    // double holds, so it becomes 2^53, while 1e15 + 0.5 is exact. Once negated, 99999 and 100000
    // lie at and beyond the limit below which the text line calls the serial correlation
    // undefined.
    std::vector<double> values{0.0,
                               1.0,
                               0.0000005,
                               2.5e-7,
                               0.5,
                               2.5,
                               127.5,
                               3.141592653589793,
                               1e15 + 0.5,
                               9007199254740993.0,
                               1e22,
                               1e300,
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               100000.0,
                               99999.0,
                               std::nextafter(9.9999995, INF),
                               std::nextafter(0x1p64, 0.0),
                               0x1p64,
                               INF,
                               NAN_POSITIVE};
    // The text line prints chi-square with 2 decimals, the mean with 4, entropy and serial
    // correlation with 6, and pi with 9.
    for (const int precision : {2, 4, 6, 9}) {
        const double half_unit = 0.5 * std::pow(10.0, -precision);
        for (const double whole : {0.0, 1.0, 7.0, 127.0, 255.0, 3.0, 100000.0}) {
            // A decimal halfway point is rarely a double. With precision 2 and whole 1 the sum is
            // 1.005, stored slightly below that and so printed as 1.00, while its upper neighbour
            // prints as 1.01. The neighbours on both sides catch a conversion that rounds the
            // decimal text instead of the stored value.
            const double halfway = whole + half_unit;
            values.insert(values.end(),
                          {halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, INF)});
        }
        for (int odd = 1; odd < 64; odd += 2) {
            // With precision 2 these are eighths: 0.125 is exactly between 0.12 and 0.13 and goes
            // to the even digit, 0.12, while 0.375 goes to 0.38. Even numerators would reduce to
            // fewer digits and be no tie.
            values.push_back(std::ldexp(odd, -(precision + 1)));
            // Adding 2^20 keeps the fraction exact, since the sum needs far fewer than 53 bits, so
            // the tie is tried again behind a large whole part.
            values.push_back(std::ldexp(odd, -(precision + 1)) + 1048576.0);
        }
    }
    // The fixed seed makes a failing value come back on the next run.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 25);
    for (int i = 0; i < 3000; ++i) {
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    }
    // Raw bit patterns: every exponent, subnormals and NaN payloads included.
    for (int i = 0; i < 3000; ++i) {
        values.push_back(std::bit_cast<double>(random()));
    }
    // The count is taken before the loop because the loop appends to the same vector; testing
    // against the growing size would never end. The negated copies also bring in -0.0, minus
    // infinity and NaNs of the opposite sign.
    const std::size_t positive = values.size();
    for (std::size_t i = 0; i < positive; ++i) {
        values.push_back(-values[i]);
    }
    return values;
}

TEST(SegmentReport, CsvRecordIsPrintfsFormatOfEveryValue) {
    struct Place {
        std::uint64_t offset;
        std::uint64_t length;
    };
    // The offsets and lengths run from the smallest useful ones to the largest 64-bit offset, 20
    // digits long, so the integer fields are tried at full width too.
    const std::vector<Place> places{
        {0, 1}, {1024, 1024}, {std::numeric_limits<std::uint64_t>::max(), 999999999999}};
    const std::vector<double> values = awkward_values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // The places take turns over the values, which pairs them without multiplying the number
        // of records.
        const Place& place = places[i % places.size()];
        // The hexadecimal form names the double exactly, where a decimal trace could show two
        // neighbours alike.
        SCOPED_TRACE(printf_text("%a", v));
        EXPECT_EQ(
            record(place.offset, place.length, every_statistic(v), CSV),
            printf_text("5,%lu,%lu,%f,%f,%f,%f,%f\n", place.offset, place.length, v, v, v, v, v));
    }
}

// The text line's fields in its column order: offset, length, entropy,
// chi-square, probability, mean, pi, serial correlation.
TEST(SegmentReport, TextLineHasTheReportsPrecisionOfEveryValue) {
    const std::vector<double> values = awkward_values();
    for (const double v : values) {
        SCOPED_TRACE(printf_text("%a", v));
        const std::string line = record(4096, 512, every_statistic(v), TEXT);
        // Below -99999 the text line shows a word instead of a number, minus infinity included.
        // The comparison is false for a NaN, so a NaN is still expected as printf writes it.
        const std::string serial = v < -99999.0 ? "undefined" : printf_text("%1.6f", v);
        const std::vector<std::string> expected{"4096",
                                                "512",
                                                printf_text("%f", v),
                                                printf_text("%1.2f", v),
                                                "50.00",
                                                printf_text("%1.4f", v),
                                                printf_text("%1.9f", v),
                                                serial};
        EXPECT_EQ(fields_of(line), expected);
        // Splitting into fields drops the newline, so the line end is checked here.
        EXPECT_EQ(line.back(), '\n');
    }
}

TEST(SegmentReport, TextProbabilityAndSerialCorrelationAtTheirThresholds) {
    struct Case {
        double probability;
        const char* shown;
    };
    // The limits themselves still print as numbers: 0.0001 is 0.01 percent and 0.9999 is 99.99
    // percent, and only the next double outside gets the < or > form. A NaN of either sign is
    // shown with the low values.
    const std::vector<Case> probabilities{
        {0.0, "<0.01"},          {std::nextafter(0.0001, 0.0), "<0.01"},
        {0.0001, "0.01"},        {std::nextafter(0.0001, 1.0), "0.01"},
        {0.4882225179, "48.82"}, {std::nextafter(0.9999, 0.0), "99.99"},
        {0.9999, "99.99"},       {std::nextafter(0.9999, 1.0), ">99.99"},
        {1.0, ">99.99"},         {NAN_POSITIVE, "<0.01"},
        {NAN_NEGATIVE, "<0.01"}, {-INF, "<0.01"},
        {INF, ">99.99"},
    };
    for (const Case& c : probabilities) {
        SCOPED_TRACE(c.probability);
        Results r = every_statistic(1.0);
        r.chi_square_probability = c.probability;
        // Field 4 is the probability, counting from 0; the other statistics are 1.0, so no field
        // is empty and the index holds.
        EXPECT_EQ(fields_of(record(0, 1, r, TEXT))[4], c.shown);
    }

    // Text and CSV have separate expectations because CSV prints the number even where the text
    // line says undefined.
    struct SerialCase {
        double serial;
        const char* text;
        const char* csv;
    };
    // The double just below -99999 still rounds to -99999.000000 in CSV but is already undefined
    // in text, so the limit is applied to the value and not to its printed digits.
    const std::vector<SerialCase> serials{
        {-99999.0, "-99999.000000", "-99999.000000"},
        {std::nextafter(-99999.0, -INF), "undefined", "-99999.000000"},
        {SERIAL_UNDEFINED, "undefined", "-100000.000000"},
        {NAN_NEGATIVE, "-nan", "-nan"},
    };
    for (const SerialCase& c : serials) {
        SCOPED_TRACE(c.serial);
        Results r = every_statistic(1.0);
        r.serial_correlation = c.serial;
        EXPECT_EQ(fields_of(record(0, 1, r, TEXT))[7], c.text);
        const std::string csv = record(0, 1, r, CSV);
        // Serial correlation is the last CSV field, so the rest after the last comma is that
        // number with the line's newline.
        EXPECT_EQ(csv.substr(csv.rfind(',') + 1), std::string(c.csv) + "\n");
    }
}

// The columns line up under their headings while the values fit them.
TEST(SegmentReport, HeadersAndAnAlignedTextLine) {
    const std::string text_header =
        "      Offset     Length  Entropy   Chi-square Probability%     Mean Monte-Carlo-Pi "
        "Serial-Correlation\n";
    const std::string csv_header =
        "4,Offset,Length,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n";
    // The headings do not depend on the mode, and JSON output has no header at all, so its header
    // is the empty string.
    for (const bool bit_mode : {false, true}) {
        EXPECT_EQ(segment_header(options_of(bit_mode, false, false)), text_header);
        EXPECT_EQ(segment_header(options_of(bit_mode, true, false)), csv_header);
        EXPECT_EQ(segment_header(options_of(bit_mode, false, true)), "");
    }
    Results r;
    r.entropy = 7.8125;
    r.chi_square = 245.5;
    r.chi_square_probability = 0.6321;
    r.mean = 127.45123;
    r.monte_carlo_pi = 3.1411764705882352;
    r.serial_correlation = -0.0123456;
    // Complete lines are compared here, so widths count. The offset is right-aligned in 12
    // characters, and the values are rounded to their column's decimals: 127.45123 becomes
    // 127.4512 and -0.0123456 becomes -0.012346.
    EXPECT_EQ(record(1047552, 1024, r, TEXT),
              "     1047552       1024 7.812500       245.50        63.21 127.4512    "
              "3.141176471          -0.012346\n");
    // A value wider than its column pushes the rest of the line along.
    r.chi_square = 1234567890123.0;
    // The offset has 13 digits for 12 places and the chi-square 16 characters for 12. Nothing is
    // cut, and a blank still separates the fields.
    EXPECT_EQ(record(1234567890123, 1024, r, TEXT),
              "1234567890123       1024 7.812500 1234567890123.00        63.21 127.4512    "
              "3.141176471          -0.012346\n");
}

TEST(SegmentReport, RecordsAppendToWhatIsThere) {
    // Header and records go into one string in the order of the calls, as a caller building a
    // whole map would do it. Each call must leave the earlier text alone and end its own line.
    std::string out = segment_header(CSV);
    append_segment_record(out, 0, 6, every_statistic(1.0), CSV);
    append_segment_record(out, 6, 3, every_statistic(2.0), CSV);
    EXPECT_EQ(out,
              "4,Offset,Length,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n"
              "5,0,6,1.000000,1.000000,1.000000,1.000000,1.000000\n"
              "5,6,3,2.000000,2.000000,2.000000,2.000000,2.000000\n");
}

// The statistics and their causes are the report line's, after the segment's
// place in the input.
TEST(SegmentReport, JsonLineCarriesTheReportLinesStatistics) {
    const ReportFormat json = options_of(false, false, true);
    const std::string report = testing_support::ascending_json("null");
    // Everything from the statistics key to the end of the report's JSON is reused as the
    // expectation, so a change to that part of the report must appear in the segment line as well.
    const std::string statistics = report.substr(report.find(",\"statistics\""));
    EXPECT_EQ(
        record(512, 256, testing_support::ascending_results(), json),
        "{\"schema\":1,\"segment\":{\"offset\":\"512\",\"length\":\"256\"},\"mode\":\"byte\"" +
            statistics);

    // Five bytes 0xFF in bit mode: no Monte Carlo point, all samples equal.
    // The line names the mode; the place stays in bytes.
    Results five_equal;
    five_equal.entropy = 0.0;
    // Forty one bits against an expected 20 ones and 20 zeros give 20*20/20 twice, which is 40.
    five_equal.chi_square = 40.0;
    five_equal.chi_square_probability = 2.5e-10;
    five_equal.mean = 1.0;
    // A point takes six bytes, so five bytes give none. The NaN must come out as null with its
    // reason under "undefined", as must the serial correlation's special value.
    five_equal.monte_carlo_pi = NAN_NEGATIVE;
    five_equal.serial_correlation = SERIAL_UNDEFINED;
    // The offset is 2^64 - 6, so the five bytes end at 2^64 - 1. Offset and length are JSON
    // strings, which keeps such digits exact for readers that hold numbers as doubles.
    EXPECT_EQ(record(18446744073709551610u, 5, five_equal, options_of(true, false, true)),
              "{\"schema\":1,\"segment\":{\"offset\":\"18446744073709551610\",\"length\":\"5\"},"
              "\"mode\":\"bit\",\"statistics\":{\"entropy\":0,\"compression_percent\":100,"
              "\"chi_square\":40,\"chi_square_probability\":2.5e-10,\"mean\":1,"
              "\"monte_carlo_pi\":null,\"monte_carlo_error_percent\":null,"
              "\"serial_correlation\":null},\"undefined\":{\"monte_carlo_pi\":"
              "\"no_monte_carlo_points\",\"monte_carlo_error_percent\":\"no_monte_carlo_points\","
              "\"serial_correlation\":\"all_samples_equal\"}}\n");

    // Without samples every statistic is undefined for that reason.
    Results empty = every_statistic(NAN_NEGATIVE);
    // The probability is an ordinary 1.0 here, yet the line must still list it as undefined for
    // want of samples.
    empty.chi_square_probability = 1.0;
    empty.serial_correlation = SERIAL_UNDEFINED;
    const std::string line = record(0, 0, empty, json);
    // Only the end of the line is compared. The Monte Carlo entries keep their own reason, no
    // points, even when there are no samples at all.
    EXPECT_NE(line.find("\"undefined\":{\"entropy\":\"no_samples\",\"compression_percent\":"
                        "\"no_samples\",\"chi_square\":\"no_samples\",\"chi_square_probability\":"
                        "\"no_samples\",\"mean\":\"no_samples\",\"monte_carlo_pi\":"
                        "\"no_monte_carlo_points\",\"monte_carlo_error_percent\":"
                        "\"no_monte_carlo_points\",\"serial_correlation\":\"no_samples\"}}\n"),
              std::string::npos)
        << line;
}

// A segment's record 5 is the record 1 that the report prints for the same
// bytes as a whole input, but for the place: offset and length in bytes
// where record 1 counts samples.
TEST(SegmentReport, CsvRecordMatchesTheReportsRecordOfTheSameInput) {
    struct Input {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Five bytes are too few for a Monte Carlo point. The repeated bytes make all samples equal in
    // byte mode but not in bit mode, where 0x55 gives as many ones as zeros.
    const std::vector<Input> inputs{
        {"random", testing_support::random_bytes(1000, 7)},
        {"five bytes", testing_support::random_bytes(5, 3)},
        {"one value", std::vector<std::uint8_t>(64, 0x41)},
        {"alternating bits", std::vector<std::uint8_t>(48, 0x55)},
    };
    for (const Input& input : inputs) {
        for (const bool bit_mode : {false, true}) {
            SCOPED_TRACE(::testing::Message() << input.name << " bit " << bit_mode);
            const ReportFormat options = options_of(bit_mode, true, false);
            Accumulators acc =
                reference::scan_input(input.bytes.data(), input.bytes.size(), bit_mode);
            // The order matters: the probability is computed from the chi-square that
            // compute_statistics returns, and the report is printed from the accumulators as that
            // call leaves them.
            Results results = compute_statistics(acc, bit_mode);
            results.chi_square_probability =
                compute_chi_square_probability(results.chi_square, bit_mode);
            const std::string report =
                testing_support::captured_stdout([&] { print_report(results, acc, options); });
            // Searching with the newline finds the record at the start of a line; the added 1
            // steps over that newline.
            const std::string record_1 = report.substr(report.find("\n1,") + 1);
            const std::string samples = std::to_string(acc.total_samples);
            const std::string size = std::to_string(input.bytes.size());
            // The cut removes "1," and the sample count but keeps the comma after it. Five bytes
            // in bit mode have 40 samples, so "1,40" goes and "5,2048,5" takes its place. The
            // offset 2048 is free to choose, since it affects no statistic.
            EXPECT_EQ(record(2048, input.bytes.size(), results, options),
                      "5,2048," + size + record_1.substr(2 + samples.size()));
        }
    }
}

}  // namespace
}  // namespace rngscan
