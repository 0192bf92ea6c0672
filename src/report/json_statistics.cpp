#include "report/json_statistics.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "report/json_writer.h"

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
std::array<Statistic, 8> statistics_of(const Results& results, const Mode& mode, bool empty) {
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
         empty ? NO_SAMPLES : ALL_EQUAL},
    }};
}

}  // namespace

void append_json_statistics(std::string& out, const Results& results, const Mode& mode,
                            bool empty) {
    const std::array<Statistic, 8> statistics = statistics_of(results, mode, empty);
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

}  // namespace rngscan
