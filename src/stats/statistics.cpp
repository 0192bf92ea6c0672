#include "stats/statistics.h"

#include <cmath>
#include <cstdint>

#include "stats/statistics_steps.h"

namespace rngscan {

namespace {

using namespace statistics_steps;

// True when every sample of the input has the same value (or there is none).
bool all_samples_equal(const Accumulators& acc, bool bit_mode) {
    if (bit_mode) {
        return acc.counts[0] == 0 || acc.counts[1] == 0;
    }
    int values_seen = 0;
    for (const std::uint64_t c : acc.counts) {
        values_seen += c != 0 ? 1 : 0;
    }
    return values_seen <= 1;
}

// Shares, chi-square and data sum of the 256 byte values. The expected count
// and both reciprocals are formed once; each term is a fused multiply-add into
// the partial sum of its value's residue mod 8.
void byte_counts(const Accumulators& acc, double n, Results& res) {
    const double expected = n * 0.00390625;  // n / 256
    const double inv_expected = 1.0 / expected;
    const double r = 1.0 / n;
    double chi_sums[8] = {};
    double data_sums[8] = {};
    for (int i = 0; i < 256; ++i) {
        const double c = static_cast<double>(acc.counts[i]);
        res.probabilities[i] = r * c;
        const double d = c - expected;
        const double d2 = d * d;
        chi_sums[i % 8] = std::fma(d2, inv_expected, chi_sums[i % 8]);
        data_sums[i % 8] = std::fma(c, static_cast<double>(i), data_sums[i % 8]);
    }
    res.chi_square = combine_partial_sums(chi_sums);
    res.data_sum = combine_partial_sums(data_sums);
}

// Sum of p * log2(1/p) over the values seen (p = 0 is skipped); a NaN share
// (empty input) is not skipped, so it reaches the result.
double entropy(const Results& res, int value_count) {
    double h = 0.0;
    for (int i = 0; i < value_count; ++i) {
        const double p = res.probabilities[i];
        if (p <= 0.0) {
            continue;
        }
        h = add_entropy_term(h, std::log10(1.0 / p), p);
    }
    return h;
}

}  // namespace

Results compute_statistics(Accumulators& acc, bool bit_mode) {
    const SerialSums sums = complete_totals(acc, bit_mode);
    const double n = static_cast<double>(acc.total_samples);

    Results res{};
    res.serial_correlation = serial_correlation(sums, n, all_samples_equal(acc, bit_mode));
    if (bit_mode) {
        bit_counts(acc, n, res);
    } else {
        byte_counts(acc, n, res);
    }
    res.entropy = entropy(res, bit_mode ? 2 : 256);
    for (double& p : res.probabilities) {
        p = with_sign_if_nan(p);
    }
    finish_results(acc, n, res);
    return res;
}

}  // namespace rngscan
