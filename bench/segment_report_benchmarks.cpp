// One segment map line in each form, against the same line from snprintf:
// a map of 1 KiB segments has a million lines per GiB, and the threads scan
// such a GiB in about 60 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "benchmark_sets.h"
#include "report/report_figures.h"
#include "report/segment_report.h"

namespace rngscan::bench {
namespace {

constexpr std::uint64_t SEGMENT_SIZE = 1024;
constexpr std::size_t SAMPLE_LINES = 1024;  // a power of two: the lines cycle through them

// Statistics as random 1 KiB segments give them, every digit in use.
const std::vector<Results>& segment_results() {
    // Built on the first call and kept, from a fixed seed, so every form and both ways of writing
    // are given the same values in each run. The draws within a record share one generator, so
    // reordering or adding one changes all the values after it.
    static const std::vector<Results> results = [] {
        std::mt19937_64 random(1024);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<Results> all(SAMPLE_LINES);
        for (Results& r : all) {
            r.entropy = 7.78 + 0.04 * unit(random);
            // With 255 degrees of freedom chi-square has mean 255 and deviation about 22.6, so 190
            // to 320 reaches nearly three deviations to either side.
            r.chi_square = 190.0 + 130.0 * unit(random);
            r.chi_square_probability = unit(random);
            r.mean = 121.0 + 13.0 * unit(random);
            r.monte_carlo_pi = 2.9 + 0.5 * unit(random);
            r.serial_correlation = 0.12 * (unit(random) - 0.5);
        }
        return all;
    }();
    return results;
}

// The plain way to the same lines: one snprintf, or three in text.
void append_snprintf_record(std::string& out, std::uint64_t offset, std::uint64_t length,
                            const Results& r, const ReportFormat& options) {
    // Room for the longest finite values: %f can give 317 characters for one double, so the CSV
    // line's five take 1585, and its offset, length and separators fit in the rest.
    char line[2048];
    int written = 0;
    if (options.csv_output) {
        written =
            std::snprintf(line, sizeof line, "5,%lu,%lu,%f,%f,%f,%f,%f\n", offset, length,
                          r.entropy, r.chi_square, r.mean, r.monte_carlo_pi, r.serial_correlation);
    } else {
        // The initial text is already the answer for below_bound, so that case only breaks; the
        // other two overwrite it. A probability of 0.1234 becomes "12.34".
        char probability[32] = "<0.01";
        switch (probability_shown(r.chi_square_probability)) {
            case ProbabilityShown::below_bound:
                break;
            case ProbabilityShown::above_bound:
                std::snprintf(probability, sizeof probability, ">99.99");
                break;
            case ProbabilityShown::as_percent:
                std::snprintf(probability, sizeof probability, "%1.2f",
                              r.chi_square_probability * 100.0);
                break;
        }
        // Formatted apart from the line because the column holds either a number or this word; the
        // line then pads whichever it is with %18s.
        char serial[400] = "undefined";
        if (serial_correlation_defined(r.serial_correlation)) {
            std::snprintf(serial, sizeof serial, "%1.6f", r.serial_correlation);
        }
        written = std::snprintf(
            line, sizeof line, "%12lu %10lu %8f %12.2f %12s %8.4f %14.9f %18s\n", offset, length,
            r.entropy, r.chi_square, probability, r.mean, r.monte_carlo_pi, serial);
    }
    // snprintf's count leaves out the terminating null, so exactly the line and its newline are
    // appended.
    out.append(line, static_cast<std::size_t>(written));
}

using AppendRecord = void (*)(std::string&, std::uint64_t, std::uint64_t, const Results&,
                              const ReportFormat&);

// One line per iteration, the sample lines in turn; bytes are the line's.
void time_records(benchmark::State& state, const ReportFormat& options, AppendRecord append) {
    // Fetched before the loop, so that building the samples on first use is not timed.
    const std::vector<Results>& results = segment_results();
    std::string out;
    // clear() keeps the capacity, so after this the loop times formatting and not allocation.
    out.reserve(4096);
    std::uint64_t bytes = 0;
    std::uint64_t line = 0;
    for (auto _ : state) {
        out.clear();
        append(out, line * SEGMENT_SIZE, SEGMENT_SIZE, results[line % SAMPLE_LINES], options);
        benchmark::DoNotOptimize(out.data());
        bytes += out.size();
        ++line;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}

// The two ways must give the same lines, or their times compare nothing.
bool same_lines(const ReportFormat& options) {
    // Goes once through the samples, so offsets are compared from 0 to 1047552 only.
    for (std::size_t i = 0; i < SAMPLE_LINES; ++i) {
        std::string fast;
        std::string plain;
        append_segment_record(fast, i * SEGMENT_SIZE, SEGMENT_SIZE, segment_results()[i], options);
        append_snprintf_record(plain, i * SEGMENT_SIZE, SEGMENT_SIZE, segment_results()[i],
                               options);
        if (fast != plain) {
            return false;
        }
    }
    return true;
}

void register_pair(const std::string& form, const ReportFormat& options) {
    // Both lambdas hold their own copy of the options, since they run after this function has
    // returned. The comparison stands before the timing loop and so costs no measured time.
    // SkipWithError does not leave the function, hence the return.
    benchmark::RegisterBenchmark(("segment_record/" + form + "/to_chars").c_str(),
                                 [options](benchmark::State& state) {
                                     if (!same_lines(options)) {
                                         state.SkipWithError("lines differ from snprintf's");
                                         return;
                                     }
                                     time_records(state, options, append_segment_record);
                                 });
    benchmark::RegisterBenchmark(("segment_record/" + form + "/snprintf").c_str(),
                                 [options](benchmark::State& state) {
                                     time_records(state, options, append_snprintf_record);
                                 });
}

}  // namespace

void register_segment_report_benchmarks() {
    ReportFormat csv;
    csv.csv_output = true;
    register_pair("csv", csv);
    register_pair("text", ReportFormat{});
    ReportFormat json;
    json.json_output = true;
    // Registered alone and without same_lines: append_snprintf_record writes only CSV or text, so
    // there is no JSON line to compare with.
    benchmark::RegisterBenchmark("segment_record/json/to_chars", [json](benchmark::State& state) {
        time_records(state, json, append_segment_record);
    });
}

}  // namespace rngscan::bench
