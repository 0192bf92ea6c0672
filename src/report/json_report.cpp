#include "report/json_report.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

#include "report/json_evaluation.h"
#include "report/json_writer.h"
#include "report/report_figures.h"

namespace rngscan {

namespace {

// Why a statistic is null: the names the schema allows in "undefined".
constexpr std::string_view NO_SAMPLES = "no_samples";
constexpr std::string_view NO_POINTS = "no_monte_carlo_points";
constexpr std::string_view ALL_EQUAL = "all_samples_equal";

constexpr double UNDEFINED = std::numeric_limits<double>::quiet_NaN();

struct Statistic {
    std::string_view name;
    double value;            // not finite: written as null
    std::string_view cause;  // what makes it undefined when it is
};

// The statistics in the order they are written. A figure derived from an
// undefined one is undefined too: the text report's "0 percent" and "more
// than than 99.99 percent" for an empty input come from a NaN entropy and a
// NaN chi-square, and are not figures a script should read.
std::array<Statistic, 8> statistics_of(const Results& results, const Accumulators& acc,
                                       const Mode& mode) {
    const bool entropy_defined = std::isfinite(results.entropy);
    const bool chi_square_defined = std::isfinite(results.chi_square);
    const bool serial_defined = serial_correlation_defined(results.serial_correlation);
    return {{
        {"entropy", results.entropy, NO_SAMPLES},
        {"compression_percent",
         entropy_defined
             ? static_cast<double>(compression_percent(results.entropy, mode.max_entropy))
             : UNDEFINED,
         NO_SAMPLES},
        {"chi_square", results.chi_square, NO_SAMPLES},
        {"chi_square_probability", chi_square_defined ? results.chi_square_probability : UNDEFINED,
         NO_SAMPLES},
        {"mean", results.mean, NO_SAMPLES},
        {"monte_carlo_pi", results.monte_carlo_pi, NO_POINTS},
        {"monte_carlo_error_percent", monte_carlo_error_percent(results.monte_carlo_pi), NO_POINTS},
        {"serial_correlation", serial_defined ? results.serial_correlation : UNDEFINED,
         acc.total_samples == 0 ? NO_SAMPLES : ALL_EQUAL},
    }};
}

void append_input(std::string& out, const Accumulators& acc, const RunOptions& options,
                  const char* input_name) {
    append_json_name(out, "input");
    out += '{';
    append_json_name(out, "name");
    if (input_name == nullptr) {
        out += "null";
    } else {
        append_json_string(out, input_name);
    }
    append_json_name(out, "bytes");
    append_json_decimal_string(out, options.bit_mode ? acc.total_samples / 8 : acc.total_samples);
    out += '}';
}

// The totals as the statistics used them: sum_products includes the
// wrap-around product last * first that compute_statistics has added.
void append_totals(std::string& out, const Accumulators& acc) {
    append_json_name(out, "totals");
    out += '{';
    append_json_name(out, "samples");
    append_json_decimal_string(out, acc.total_samples);
    append_json_name(out, "sum");
    append_json_decimal_string(out, acc.sum);
    append_json_name(out, "sum_squares");
    append_json_decimal_string(out, acc.sum_squares);
    append_json_name(out, "sum_products");
    append_json_decimal_string(out, acc.sum_products);
    append_json_name(out, "monte_carlo_points");
    append_json_decimal_string(out, static_cast<std::uint64_t>(acc.mc_points));
    append_json_name(out, "monte_carlo_inside");
    append_json_decimal_string(out, static_cast<std::uint64_t>(acc.mc_inside));
    out += '}';
}

void append_statistics(std::string& out, const std::array<Statistic, 8>& statistics) {
    append_json_name(out, "statistics");
    out += '{';
    for (const Statistic& s : statistics) {
        append_json_name(out, s.name);
        if (std::isfinite(s.value)) {
            append_json_number(out, s.value);
        } else {
            out += "null";
        }
    }
    out += '}';
    append_json_name(out, "undefined");
    out += '{';
    for (const Statistic& s : statistics) {
        if (!std::isfinite(s.value)) {
            append_json_name(out, s.name);
            append_json_string(out, s.cause);
        }
    }
    out += '}';
}

void append_histogram(std::string& out, const Accumulators& acc, const Mode& mode) {
    append_json_name(out, "histogram");
    out += '[';
    for (int value = 0; value < mode.values; ++value) {
        if (value != 0) {
            out += ',';
        }
        append_json_decimal_string(out, acc.counts[value]);
    }
    out += ']';
}

}  // namespace

std::string json_report(const Results& results, const Accumulators& acc, const RunOptions& options,
                        const char* input_name, const Evaluation* evaluation) {
    const Mode mode = mode_of(options);
    std::string out = "{";
    append_json_name(out, "schema");
    append_json_number(out, JSON_REPORT_SCHEMA);
    append_input(out, acc, options, input_name);
    append_json_name(out, "mode");
    append_json_string(out, mode.unit);
    append_totals(out, acc);
    append_statistics(out, statistics_of(results, acc, mode));
    if (options.show_histogram) {
        append_histogram(out, acc, mode);
    }
    if (evaluation != nullptr) {
        append_json_evaluation(out, *evaluation);
    }
    out += "}\n";
    return out;
}

void print_json_report(const Results& results, const Accumulators& acc, const RunOptions& options,
                       const char* input_name, const Evaluation* evaluation) {
    const std::string line = json_report(results, acc, options, input_name, evaluation);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace rngscan
