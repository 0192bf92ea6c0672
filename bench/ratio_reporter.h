// The console report as usual, closed by a table that sets each benchmark's
// throughput against the two baselines on the same buffer, each portable or
// AVX-512 kernel's against its AVX2 pair, and each faster way of a segment map's
// work (its statistics, its lines) against the way it replaces.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace rngscan::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    // Passes the runs on to the console and keeps each benchmark's throughput:
    // the median over the repetitions when there is one, else the single run.
    void ReportRuns(const std::vector<Run>& runs) override;

    // Prints the table once every benchmark has run.
    void Finalize() override;

  private:
    struct Throughput {
        std::string name;
        double bytes_per_second;
        bool is_median;
    };

    const double* throughput_of(const std::string& name) const;
    void print_table() const;

    std::vector<Throughput> throughputs_;  // in the order the benchmarks ran
};

}  // namespace rngscan::bench
