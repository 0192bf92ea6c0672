/*
 * Builds the whole report as one line of JSON and writes it to standard output. json_report opens
 * the object, has the helpers here and in the other JSON files append their members to one string
 * in a fixed order, and closes it; print_json_report only writes the result. The accumulators must
 * already have been through compute_statistics, as the totals are taken from them as they stand.
 */
#include "report/json_report.h"

#include <cstdint>
#include <cstdio>

#include "report/json_evaluation.h"
#include "report/json_statistics.h"
#include "report/json_writer.h"
#include "report/report_figures.h"

namespace rngscan {

namespace {

void append_input(std::string& out, const Accumulators& acc, const ReportFormat& options,
                  const char* input_name) {
    append_json_name(out, "input");
    out += '{';
    append_json_name(out, "name");
    // A missing name becomes a bare null, which a reader can tell from an input that is called
    // "null", since that one is quoted.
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

void append_histogram(std::string& out, const Accumulators& acc, const Mode& mode) {
    append_json_name(out, "histogram");
    out += '[';
    // The position in the array is the value: the entry at index 10 is the count of value 10. Zero
    // counts are written too, as skipping one would shift those after it.
    for (int value = 0; value < mode.values; ++value) {
        if (value != 0) {
            out += ',';
        }
        append_json_decimal_string(out, acc.counts[value]);
    }
    out += ']';
}

}  // namespace

std::string json_report(const Results& results, const Accumulators& acc,
                        const ReportFormat& options, const char* input_name,
                        const Evaluation* evaluation) {
    const Mode mode = mode_of(options.bit_mode);
    std::string out = "{";
    append_json_name(out, "schema");
    append_json_number(out, JSON_REPORT_SCHEMA);
    append_input(out, acc, options, input_name);
    append_json_name(out, "mode");
    append_json_string(out, mode.unit);
    append_totals(out, acc);
    append_json_statistics(out, results, mode, acc.total_samples == 0);
    if (options.show_histogram) {
        append_histogram(out, acc, mode);
    }
    // Without an evaluation its members are absent altogether, not null.
    if (evaluation != nullptr) {
        append_json_evaluation(out, *evaluation);
    }
    // The newline ends the record, so that reports written one after another stay one to a line.
    out += "}\n";
    return out;
}

void print_json_report(const Results& results, const Accumulators& acc, const ReportFormat& options,
                       const char* input_name, const Evaluation* evaluation) {
    const std::string line = json_report(results, acc, options, input_name, evaluation);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace rngscan
