// Statistics, report, tests and verdict over the accumulators of arbitrary
// inputs: every result must stay in the range its definition allows, and
// nothing on the way (the empty input and single-valued inputs included) may
// be undefined. The JSON form of the same must hold only JSON numbers.
// SegmentStatistics for the input's length, and the chi-square probability,
// must give the bits of compute_statistics and of the loop-built series.
//
// Input: a control byte (bit 0: bit mode; bit 1: histogram; bit 2: CSV;
// bit 3: probe the chi-square probability directly with the next eight bytes
// as a double; bits 4-6: n, for the totals of 2^(8n) copies of the data, as
// far as 64-bit counts hold them), then the data.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/accumulators.h"
#include "report/evaluation_report.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/report_format.h"
#include "scan/kernels/kernel_set.h"
#include "scan/reference.h"
#include "stats/chi_square_probability.h"
#include "stats/chi_square_reference.h"
#include "stats/segment_statistics.h"
#include "stats/statistics.h"
#include "stats/verdict.h"

namespace {

constexpr double TOLERANCE = 1e-9;

// For chi-squares of a few units the byte-mode probability is 1 less a term far
// below rounding, and the polynomial normal integral under it overshoots: by up
// to 2.1e-9 (largest near 4.72). The report shows anything above 0.9999 as a bound.
constexpr double PROBABILITY_EXCESS = 1e-8;

bool within(double x, double low, double high, double tolerance = TOLERANCE) {
    return x >= low - tolerance && x <= high + tolerance;
}

void fail(const char* what, double value) {
    std::fprintf(stderr, "%s out of range: %.17g\n", what, value);
    __builtin_trap();
}

// A non-zero chi-square of a real input is at least 2^-72: some count is off
// its expectation by 1/256 or more, over at most 2^64 samples.
constexpr double SMALLEST_CHI_SQUARE = 0x1p-72;

// Any double an input can produce, and beyond it any large, infinite, negative
// or NaN one, must give a probability. (Below the smallest, the byte-mode
// series gives NaN for the least subnormal, whose half rounds to zero.)
void probe_probability(const std::uint8_t* bytes) {
    double chi_square = 0.0;
    std::memcpy(&chi_square, bytes, sizeof chi_square);
    if (chi_square > 0.0 && chi_square < SMALLEST_CHI_SQUARE) {
        return;
    }
    for (const bool bit_mode : {false, true}) {
        const double p = rngscan::compute_chi_square_probability(chi_square, bit_mode);
        const double loop_built = rngscan::reference::chi_square_probability(chi_square, bit_mode);
        if (std::bit_cast<std::uint64_t>(p) != std::bit_cast<std::uint64_t>(loop_built)) {
            std::fprintf(stderr, "chi-square %.17g (%s mode): the loop-built series gives %.17g\n",
                         chi_square, bit_mode ? "bit" : "byte", loop_built);
            fail("probability", p);
        }
        if (!within(p, 0.0, 1.0, PROBABILITY_EXCESS)) {
            std::fprintf(stderr, "chi-square %.17g (%s mode): ", chi_square,
                         bit_mode ? "bit" : "byte");
            fail("probability", p);
        }
    }
}

// The totals of 2^shift copies of the data back to back, so that the
// statistics meet totals far beyond 2^53 and 2^64. Each seam between copies
// adds the product last * first; Monte Carlo points and hits are only scaled,
// which keeps the hits within the points.
void repeat_input(rngscan::Accumulators& acc, int shift) {
    shift = std::min(shift, std::countl_zero(acc.total_samples));
    const rngscan::Total copies = rngscan::Total{1} << shift;
    acc.total_samples <<= shift;
    for (std::uint64_t& count : acc.counts) {
        count <<= shift;
    }
    acc.sum *= copies;
    acc.sum_squares *= copies;
    const rngscan::Total seam =
        rngscan::Total{acc.last_sample} * static_cast<std::uint32_t>(acc.first_sample);
    acc.sum_products = acc.sum_products * copies + (copies - 1) * seam;
    acc.mc_points <<= shift;
    acc.mc_inside <<= shift;
}

void check_results(const rngscan::Results& r, const rngscan::Accumulators& acc, bool bit_mode) {
    const double max_entropy = bit_mode ? 1.0 : 8.0;
    const double max_value = bit_mode ? 1.0 : 255.0;
    if (!within(r.entropy, 0.0, max_entropy)) {
        fail("entropy", r.entropy);
    }
    if (!(r.chi_square >= 0.0) || !std::isfinite(r.chi_square)) {
        fail("chi-square", r.chi_square);
    }
    if (!within(r.chi_square_probability, 0.0, 1.0, PROBABILITY_EXCESS)) {
        fail("chi-square probability", r.chi_square_probability);
    }
    if (!within(r.mean, 0.0, max_value)) {
        fail("mean", r.mean);
    }
    if (acc.mc_points > 0 && !within(r.monte_carlo_pi, 0.0, 4.0)) {
        fail("Monte Carlo pi", r.monte_carlo_pi);
    }
    if (r.serial_correlation != rngscan::SERIAL_UNDEFINED &&
        !within(r.serial_correlation, -1.0, 1.0)) {
        fail("serial correlation", r.serial_correlation);
    }
}

// Judged tests carry a p-value in [0, 1]; the verdict is TOO LITTLE DATA
// exactly when none is judged; the min-entropy lies between 0 and the maximum.
void check_evaluation(const rngscan::Evaluation& e) {
    int judged = 0;
    for (int i = 0; i < e.tests.count; ++i) {
        const rngscan::TestOutcome& test = e.tests.items[i];
        if (test.judged) {
            ++judged;
            if (!within(test.p_value, 0.0, 1.0, 0.0)) {
                fail(test.name, test.p_value);
            }
        } else if (test.reason == nullptr) {
            fail(test.name, test.p_value);
        }
    }
    if (judged != e.judged_count ||
        (judged == 0) != (e.verdict == rngscan::Verdict::too_little_data)) {
        fail("judged tests", e.judged_count);
    }
    const rngscan::MinEntropy& m = e.min_entropy;
    if (m.judged && !within(m.bits_per_sample, 0.0, m.max_bits)) {
        fail("min-entropy", m.bits_per_sample);
    }
}

// The -j line, also with -e, holds no number JSON lacks (nan, inf), and
// every null statistic has its reason.
void check_json(const rngscan::Results& r, const rngscan::Accumulators& acc,
                const rngscan::ReportFormat& options, const rngscan::Evaluation& evaluation) {
    const std::string line = rngscan::json_report(r, acc, options, nullptr);
    for (const std::string& text :
         {line, rngscan::json_report(r, acc, options, nullptr, &evaluation)}) {
        if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) {
            std::fprintf(stderr, "not a JSON number in: %s", text.c_str());
            __builtin_trap();
        }
    }
    const auto count = [&line](const char* text) {
        std::size_t n = 0;
        for (std::size_t at = line.find(text); at != std::string::npos;
             at = line.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    if (count(":null") != 1 + count(":\"no_") + count(":\"all_")) {  // 1: the input's name
        std::fprintf(stderr, "a null statistic without its reason: %s", line.c_str());
        __builtin_trap();
    }
}

// The same input as one segment of a segment map of its length: the same
// results and the same completed totals, bit for bit.
void check_segment_statistics(const rngscan::Results& expected,
                              const rngscan::Accumulators& expected_acc, rngscan::Accumulators& acc,
                              bool bit_mode) {
    const rngscan::Results actual = rngscan::SegmentStatistics(acc.total_samples, bit_mode,
                                                               rngscan::chosen_kernels().statistics)
                                        .compute(acc);
    if (std::memcmp(&expected, &actual, sizeof expected) != 0) {
        std::fprintf(stderr, "segment statistics differ from compute_statistics\n");
        __builtin_trap();
    }
    if (!rngscan::same_accumulators(expected_acc, acc) || expected_acc.counts[0] != acc.counts[0]) {
        std::fprintf(stderr, "segment statistics complete the totals otherwise\n");
        __builtin_trap();
    }
}

}  // namespace

// The reports go nowhere; libFuzzer writes its own output on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::perror("/dev/null");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t control = input[0];
    rngscan::ReportFormat options;
    options.bit_mode = (control & 1) != 0;
    options.show_histogram = (control & 2) != 0;
    options.csv_output = (control & 4) != 0;
    const std::uint8_t* data = input + 1;
    const std::size_t length = size - 1;
    if ((control & 8) != 0) {
        if (length >= sizeof(double)) {
            probe_probability(data);
        }
        return 0;
    }

    rngscan::Accumulators acc = rngscan::reference::scan_input(data, length, options.bit_mode);
    if (length > 0) {
        repeat_input(acc, 8 * ((control >> 4) & 7));
    }
    rngscan::Accumulators segment_acc = acc;
    rngscan::Results results = rngscan::compute_statistics(acc, options.bit_mode);
    check_segment_statistics(results, acc, segment_acc, options.bit_mode);
    results.chi_square_probability =
        rngscan::compute_chi_square_probability(results.chi_square, options.bit_mode);
    rngscan::print_report(results, acc, options);
    const rngscan::Evaluation evaluation = rngscan::evaluate(acc, results, options.bit_mode);
    rngscan::print_evaluation(evaluation, options);
    check_evaluation(evaluation);
    check_json(results, acc, options, evaluation);
    if (length > 0) {
        check_results(results, acc, options.bit_mode);
    }
    return 0;
}
