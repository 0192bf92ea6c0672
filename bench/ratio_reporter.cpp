/*
 * Turns benchmark names into comparisons: one throughput is kept per name while runs are reported,
 * and the closing table divides each by that of its partners. ReportRuns fills throughputs_, and
 * Finalize then has print_table read it. Partners are found by name alone, by cutting out the
 * buffer part or swapping the last part, so the strings here must match the names given at
 * registration. A partner that is misspelt, filtered out or failed raises no error; its column
 * just shows "-".
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string_view>

namespace rngscan::bench {
namespace {

constexpr double BYTES_PER_GB = 1e9;

// "scan_buffer/l2/random/byte" -> "l2/random": the buffer a benchmark ran on,
// which is what its baselines share with it.
std::string buffer_case_of(const std::string& name) {
    const std::size_t first = name.find('/');
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t second = name.find('/', first + 1);
    if (second == std::string::npos) {
        return {};
    }
    const std::size_t third = name.find('/', second + 1);
    // In the example above the slashes stand at 11, 14 and 21, so this takes 21 - 11 - 1 = 9
    // characters from index 12. A name that ends after the contents, such as
    // "read_baseline/l2/random", has no third slash and is taken to its end.
    return name.substr(first + 1,
                       third == std::string::npos ? std::string::npos : third - first - 1);
}

// "scan_bits/memory/random/portable" -> "scan_bits/memory/random/avx2": the
// benchmark whose last name part is `twin` in place of `own`; empty for a
// name that does not end in `own`.
std::string twin_of(const std::string& name, const std::string& own, const std::string& twin) {
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the suffix, and compare throws on a start past the end.
    if (name.size() <= own.size() || name.compare(name.size() - own.size(), own.size(), own) != 0) {
        return {};
    }
    return name.substr(0, name.size() - own.size()) + twin;
}

// The same kernel on the same buffer in the AVX2 set, for the other sets'.
std::string avx2_twin_of(const std::string& name) {
    // The leading slash makes the suffix match a whole name part. An avx2 kernel has no entry and
    // so gets no twin.
    for (const char* own : {"/portable", "/avx512"}) {
        std::string twin = twin_of(name, own, "/avx2");
        if (!twin.empty()) {
            return twin;
        }
    }
    return {};
}

// What a faster way of the same computation replaces, on the same inputs.
std::string base_of(const std::string& name) {
    // Each step is compared with the one directly before it: compute_many with segment_statistics,
    // and that in turn with compute_statistics.
    for (const auto& [own, twin] :
         {std::pair{"/segment_statistics", "/compute_statistics"},
          std::pair{"/compute_many", "/segment_statistics"},
          std::pair{"/tabled", "/series_reference"}, std::pair{"/to_chars", "/snprintf"}}) {
        std::string base = twin_of(name, own, twin);
        if (!base.empty()) {
            return base;
        }
    }
    return {};
}

// Takes the pointer from throughput_of as it is, null included. For example, 12e9 against a
// baseline of 16e9 gives "0.75".
std::string format_ratio(double value, const double* baseline) {
    if (baseline == nullptr || *baseline <= 0.0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value / *baseline);
    return text;
}

}  // namespace

// The pointer leads into throughputs_, so it holds only until the next ReportRuns adds an entry;
// print_table adds none.
const double* RatioReporter::throughput_of(const std::string& name) const {
    for (const Throughput& t : throughputs_) {
        if (t.name == name) {
            return &t.bytes_per_second;
        }
    }
    return nullptr;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const bool is_median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Drops failed runs and the other aggregates, such as mean and standard deviation, whose
        // values would otherwise overwrite the throughput.
        if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !is_median)) {
            continue;
        }
        // The library sets this counter only for benchmarks that call SetBytesProcessed; others
        // stay out of the table.
        const auto counter = run.counters.find("bytes_per_second");
        if (counter == run.counters.end()) {
            continue;
        }
        // run_name carries no aggregate suffix, so repetitions and their median share one entry,
        // and the name still ends in the part that twin_of looks for.
        const std::string name = run.run_name.str();
        auto known = std::find_if(throughputs_.begin(), throughputs_.end(),
                                  [&](const Throughput& t) { return t.name == name; });
        if (known == throughputs_.end()) {
            throughputs_.push_back({name, counter->second.value, is_median});
        } else if (is_median || !known->is_median) {
            // A median replaces single repetitions; without one the last run stands.
            *known = {name, counter->second.value, is_median};
        }
    }
}

// The table has to wait until here, since a row's partner may run after it.
void RatioReporter::Finalize() {
    benchmark::ConsoleReporter::Finalize();
    print_table();
}

void RatioReporter::print_table() const {
    if (throughputs_.empty()) {
        return;
    }
    std::size_t name_width = 0;
    for (const Throughput& t : throughputs_) {
        name_width = std::max(name_width, t.name.size());
    }
    // The `*` width in the printf format takes an int.
    const int width = static_cast<int>(name_width);

    std::ostream& out = GetOutputStream();
    char line[256];
    out << "\nThroughput in GB/s (10^9 bytes/s; the median of the repetitions, if any) and its\n"
           "ratio to the baselines on the same buffer: vs read = read_baseline, vs histogram =\n"
           "plain_histogram, for a portable or avx512 kernel vs avx2 = the same kernel of the AVX2 "
           "set,\n"
           "and for segment_statistics, compute_many, tabled or to_chars vs base =\n"
           "compute_statistics, segment_statistics, series_reference or snprintf on the same\n"
           "segments.\n\n";
    std::snprintf(line, sizeof line, "%-*s %9s %9s %13s %9s %9s\n", width, "benchmark", "GB/s",
                  "vs read", "vs histogram", "vs avx2", "vs base");
    // 54 is the width of the five number columns, 9 + 9 + 13 + 9 + 9 = 49, plus the space before
    // each.
    out << line << std::string(name_width + 54, '-') << '\n';
    for (const Throughput& t : throughputs_) {
        const std::string buffer_case = buffer_case_of(t.name);
        // A baseline's own row finds itself here and shows 1.00.
        const double* read = throughput_of("read_baseline/" + buffer_case);
        const double* histogram = throughput_of("plain_histogram/" + buffer_case);
        const std::string twin = avx2_twin_of(t.name);
        const double* avx2 = twin.empty() ? nullptr : throughput_of(twin);
        const std::string base_name = base_of(t.name);
        const double* base = base_name.empty() ? nullptr : throughput_of(base_name);
        std::snprintf(line, sizeof line, "%-*s %9.2f %9s %13s %9s %9s\n", width, t.name.c_str(),
                      t.bytes_per_second / BYTES_PER_GB,
                      format_ratio(t.bytes_per_second, read).c_str(),
                      format_ratio(t.bytes_per_second, histogram).c_str(),
                      format_ratio(t.bytes_per_second, avx2).c_str(),
                      format_ratio(t.bytes_per_second, base).c_str());
        out << line;
    }
    out.flush();
}

}  // namespace rngscan::bench
