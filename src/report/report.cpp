#include "report/report.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "report/report_figures.h"

namespace rngscan {

namespace {

// %ld expects a long; the counts are unsigned 64-bit and long is 64-bit here.
long as_long(std::uint64_t count) {
    return static_cast<long>(count);
}

// An empty input makes every fraction 0/0, whose NaN is negative on x86-64 but
// not on aarch64; it is printed as this one, "-nan", on both. (Not
// copysign(f, -1.0): the compiler takes a quotient of two counts for
// non-negative and turns that into -f, which flips the sign on x86-64.)
constexpr double NEGATIVE_NAN = -std::numeric_limits<double>::quiet_NaN();

// A true division at print time, independent of the stored probabilities
// (which are formed with a reciprocal).
double fraction(const Accumulators& acc, int value) {
    const double f =
        static_cast<double>(acc.counts[value]) / static_cast<double>(acc.total_samples);
    return std::isnan(f) ? NEGATIVE_NAN : f;
}

char display_char(int value) {
    return value >= 32 && value <= 126 ? static_cast<char>(value) : ' ';
}

void print_csv(const Results& results, const Accumulators& acc, const ReportFormat& options,
               const Mode& mode, bool header) {
    if (header) {
        std::fputs("0,File,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n", stdout);
    }
    std::printf("1,%ld,%f,%f,%f,%f,%f\n", as_long(acc.total_samples), results.entropy,
                results.chi_square, results.mean, results.monte_carlo_pi,
                results.serial_correlation);
    if (!options.show_histogram) {
        return;
    }
    std::puts("2,Value,Occurrences,Fraction");
    for (int value = 0; value < mode.values; ++value) {
        std::printf("3,%d,%ld,%f\n", value, as_long(acc.counts[value]), fraction(acc, value));
    }
}

void print_histogram(const Accumulators& acc, const Mode& mode) {
    std::puts("Value Char Occurrences Fraction");
    for (int value = 0; value < mode.values; ++value) {
        if (acc.counts[value] != 0) {
            std::printf("%3d   %c   %10ld   %f\n", value, display_char(value),
                        as_long(acc.counts[value]), fraction(acc, value));
        }
    }
    std::printf("\nTotal:    %10ld   %f\n\n", as_long(acc.total_samples), 1.0);
}

void print_probability(double probability) {
    switch (probability_shown(probability)) {
        case ProbabilityShown::below_bound:
            std::puts("would exceed this value less than 0.01 percent of the times.\n");
            return;
        case ProbabilityShown::above_bound:
            std::puts("would exceed this value more than than 99.99 percent of the times.\n");
            return;
        case ProbabilityShown::as_percent:
            std::printf("would exceed this value %1.2f percent of the times.\n\n",
                        probability * 100.0);
            return;
    }
}

void print_text(const Results& results, const Accumulators& acc, const Mode& mode) {
    std::printf("Entropy = %f bits per %s.\n", results.entropy, mode.unit);
    std::puts("\nOptimum compression would reduce the size");
    std::printf("of this %ld %s file by %d percent.\n\n", as_long(acc.total_samples), mode.unit,
                compression_percent(results.entropy, mode.max_entropy));
    std::printf("Chi square distribution for %ld samples is %1.2f, and randomly\n",
                as_long(acc.total_samples), results.chi_square);
    print_probability(results.chi_square_probability);
    std::printf("Arithmetic mean value of data %ss is %1.4f (%.1f = random).\n", mode.unit,
                results.mean, mode.random_mean);
    std::printf("Monte Carlo value for Pi is %1.9f (error %1.2f percent).\n",
                results.monte_carlo_pi, monte_carlo_error_percent(results.monte_carlo_pi));
    std::printf("Serial correlation coefficient is ");
    if (!serial_correlation_defined(results.serial_correlation)) {
        std::puts("undefined (all values equal!).");
    } else {
        std::printf("%1.6f (totally uncorrelated = 0.0).\n", results.serial_correlation);
    }
}

}  // namespace

void print_report(const Results& results, const Accumulators& acc, const ReportFormat& options,
                  bool csv_header) {
    const Mode mode = mode_of(options.bit_mode);
    if (options.csv_output) {
        print_csv(results, acc, options, mode, csv_header);
        return;
    }
    if (options.show_histogram) {
        print_histogram(acc, mode);
    }
    print_text(results, acc, mode);
}

}  // namespace rngscan
