// Runs every benchmark on every shared buffer with a few repetitions, then
// prints the throughput table. Flags given on the command line are parsed
// after the defaults below, so they override them.
#include <unistd.h>

#include <vector>

#include "benchmark_sets.h"
#include "ratio_reporter.h"

int main(int argc, char** argv) {
    using namespace rngscan::bench;

    // Five repetitions of at least 0.2 s keep a full run near three minutes and
    // give medians that hold steady on a shared machine.
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregates_only[] = "--benchmark_report_aggregates_only=true";
    char min_time[] = "--benchmark_min_time=0.2";
    std::vector<char*> args{argv[0], repetitions, aggregates_only, min_time};
    args.insert(args.end(), argv + 1, argv + argc);
    int arg_count = static_cast<int>(args.size());
    args.push_back(nullptr);

    benchmark::Initialize(&arg_count, args.data());
    if (benchmark::ReportUnrecognizedArguments(arg_count, args.data())) {
        return 1;
    }

    // Buffer by buffer, so that each buffer's figures and baselines come together.
    for (const BufferCase& buffer_case : buffer_cases()) {
        register_baselines(buffer_case);
        register_kernel_benchmarks(buffer_case);
        register_scan_benchmarks(buffer_case);
        register_file_benchmarks(buffer_case);
    }
    register_segment_report_benchmarks();
    register_statistics_benchmarks();

    RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular
                                                 : RatioReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
