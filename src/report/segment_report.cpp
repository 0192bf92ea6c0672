#include "report/segment_report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "report/fixed_text.h"
#include "report/json_report.h"
#include "report/json_statistics.h"
#include "report/json_writer.h"
#include "report/report_figures.h"

namespace rngscan {

namespace {

// Digits after the point: record 1's %f everywhere in CSV, the text report's
// own precision for each statistic in text.
constexpr int CSV_DIGITS = 6;
constexpr int ENTROPY_DIGITS = 6;
constexpr int CHI_SQUARE_DIGITS = 2;
constexpr int PERCENT_DIGITS = 2;
constexpr int MEAN_DIGITS = 4;
constexpr int PI_DIGITS = 9;
constexpr int SERIAL_DIGITS = 6;

constexpr char CSV_HEADER[] =
    "4,Offset,Length,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n";

// The text columns, each right-aligned to its width and one space after the
// previous one; the widths fit the usual values, a longer one shifts the rest
// of its line.
struct Column {
    std::string_view name;
    int width;
};
constexpr std::array<Column, 8> TEXT_COLUMNS{{
    {"Offset", 12},
    {"Length", 10},
    {"Entropy", 8},
    {"Chi-square", 12},
    {"Probability%", 12},
    {"Mean", 8},
    {"Monte-Carlo-Pi", 14},
    {"Serial-Correlation", 18},
}};
static_assert(std::all_of(TEXT_COLUMNS.begin(), TEXT_COLUMNS.end(),
                          [](const Column& c) { return c.name.size() <= std::size_t(c.width); }),
              "every column heading fits its column");

constexpr std::string_view BELOW_BOUND = "<0.01";
constexpr std::string_view ABOVE_BOUND = ">99.99";
constexpr std::string_view SERIAL_UNDEFINED_TEXT = "undefined";

// Room for the longest line of either form: two counts and five statistics,
// each with a separator, none narrower than its text column.
constexpr std::size_t LINE_CAPACITY =
    2 * (DECIMAL_TEXT_CAPACITY + 1) + 6 * (fixed_text_capacity(PI_DIGITS) + 1) + 2;

// Shifts the field written at [first, end) right so that it ends at
// first + width, filling the gap with spaces; a longer field stays as it is.
char* right_aligned(char* first, char* end, int width) {
    const auto length = static_cast<int>(end - first);
    if (length >= width) {
        return end;
    }
    const int gap = width - length;
    std::memmove(first + gap, first, static_cast<std::size_t>(length));
    std::memset(first, ' ', static_cast<std::size_t>(gap));
    return first + width;
}

char* copied(char* first, std::string_view text) {
    std::memcpy(first, text.data(), text.size());
    return first + text.size();
}

char* probability_text(char* first, double probability) {
    switch (probability_shown(probability)) {
        case ProbabilityShown::below_bound:
            return copied(first, BELOW_BOUND);
        case ProbabilityShown::above_bound:
            return copied(first, ABOVE_BOUND);
        case ProbabilityShown::as_percent:
            break;
    }
    return fixed_text(first, probability * 100.0, PERCENT_DIGITS);
}

char* serial_text(char* first, double serial_correlation) {
    if (!serial_correlation_defined(serial_correlation)) {
        return copied(first, SERIAL_UNDEFINED_TEXT);
    }
    return fixed_text(first, serial_correlation, SERIAL_DIGITS);
}

// Record 5: record 1's fields, after the segment's place in the input.
char* csv_record(char* at, std::uint64_t offset, std::uint64_t length, const Results& results) {
    at = copied(at, "5,");
    at = decimal_text(at, offset);
    *at++ = ',';
    at = decimal_text(at, length);
    for (const double value : {results.entropy, results.chi_square, results.mean,
                               results.monte_carlo_pi, results.serial_correlation}) {
        *at++ = ',';
        at = fixed_text(at, value, CSV_DIGITS);
    }
    *at++ = '\n';
    return at;
}

char* text_line(char* at, std::uint64_t offset, std::uint64_t length, const Results& results) {
    const char* const line = at;
    std::size_t column = 0;
    // Writes one field with `write` and aligns it in the next column.
    const auto field = [&](auto write) {
        if (at != line) {
            *at++ = ' ';
        }
        char* const first = at;
        at = right_aligned(first, write(first), TEXT_COLUMNS[column++].width);
    };
    field([&](char* p) { return decimal_text(p, offset); });
    field([&](char* p) { return decimal_text(p, length); });
    field([&](char* p) { return fixed_text(p, results.entropy, ENTROPY_DIGITS); });
    field([&](char* p) { return fixed_text(p, results.chi_square, CHI_SQUARE_DIGITS); });
    field([&](char* p) { return probability_text(p, results.chi_square_probability); });
    field([&](char* p) { return fixed_text(p, results.mean, MEAN_DIGITS); });
    field([&](char* p) { return fixed_text(p, results.monte_carlo_pi, PI_DIGITS); });
    field([&](char* p) { return serial_text(p, results.serial_correlation); });
    *at++ = '\n';
    return at;
}

void append_json_line(std::string& out, std::uint64_t offset, std::uint64_t length,
                      const Results& results, const ReportFormat& options) {
    const Mode mode = mode_of(options.bit_mode);
    out += '{';
    append_json_name(out, "schema");
    append_json_number(out, JSON_REPORT_SCHEMA);
    append_json_name(out, "segment");
    out += '{';
    append_json_name(out, "offset");
    append_json_decimal_string(out, offset);
    append_json_name(out, "length");
    append_json_decimal_string(out, length);
    out += '}';
    append_json_name(out, "mode");
    append_json_string(out, mode.unit);
    append_json_statistics(out, results, mode, length == 0);
    out += "}\n";
}

}  // namespace

std::string segment_header(const ReportFormat& options) {
    if (options.json_output) {
        return {};
    }
    if (options.csv_output) {
        return CSV_HEADER;
    }
    std::string header;
    for (const Column& column : TEXT_COLUMNS) {
        if (!header.empty()) {
            header += ' ';
        }
        header.append(static_cast<std::size_t>(column.width) - column.name.size(), ' ');
        header += column.name;
    }
    header += '\n';
    return header;
}

void append_segment_record(std::string& out, std::uint64_t offset, std::uint64_t length,
                           const Results& results, const ReportFormat& options) {
    if (options.json_output) {
        append_json_line(out, offset, length, results, options);
        return;
    }
    std::array<char, LINE_CAPACITY> line;
    char* const end = options.csv_output ? csv_record(line.data(), offset, length, results)
                                         : text_line(line.data(), offset, length, results);
    out.append(line.data(), end);
}

}  // namespace rngscan
