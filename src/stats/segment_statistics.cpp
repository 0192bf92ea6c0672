#include "stats/segment_statistics.h"

#include <algorithm>
#include <cmath>

#include "stats/statistics_steps.h"

namespace rngscan {

using namespace statistics_steps;

SegmentStatistics::SegmentStatistics(std::uint64_t samples, bool bit_mode)
    : samples_(samples),
      bit_mode_(bit_mode),
      n_(static_cast<double>(samples)),
      share_of_one_(1.0 / n_) {
    if (samples == 0 || samples > MAX_TABLED_SAMPLES) {
        return;
    }
    log10_of_inverse_share_.resize(samples + 1);
    log10_of_inverse_share_[0] = 0.0;
    for (std::uint64_t c = 1; c <= samples; ++c) {
        const double p = share_of_one_ * static_cast<double>(c);
        log10_of_inverse_share_[c] = std::log10(1.0 / p);
    }
}

Results SegmentStatistics::compute(Accumulators& acc) const {
    if (acc.total_samples != samples_ || log10_of_inverse_share_.empty()) {
        return compute_statistics(acc, bit_mode_);
    }
    // A count above the length (no scan leaves one) would fall off the table.
    const auto counted = bit_mode_ ? acc.counts.begin() + 2 : acc.counts.end();
    if (*std::max_element(acc.counts.begin() + (bit_mode_ ? 1 : 0), counted) > samples_) {
        return compute_statistics(acc, bit_mode_);
    }
    return bit_mode_ ? compute_bits(acc) : compute_bytes(acc);
}

// byte_counts, the entropy and the all-equal test of compute_statistics in one
// pass, each rounding step as there. An unseen value adds fma(0, 0, h) = h to
// the entropy (h is never -0), as skipping it does. The data sum is built in
// integers: compute_statistics's fused steps are exact below 2^53, which
// 255 * MAX_TABLED_SAMPLES is.
Results SegmentStatistics::compute_bytes(Accumulators& acc) const {
    const SerialSums sums = complete_totals(acc, false);
    const double expected = n_ * 0.00390625;  // n / 256
    const double inv_expected = 1.0 / expected;
    const double* log10_of_inverse_share = log10_of_inverse_share_.data();

    Results res{};
    double chi_sums[8] = {};
    double h = 0.0;
    std::uint64_t data_sum = 0;
    int values_seen = 0;
    for (int i = 0; i < 256; ++i) {
        const std::uint64_t count = acc.counts[i];
        const double c = static_cast<double>(count);
        const double p = share_of_one_ * c;
        res.probabilities[i] = p;
        const double d = c - expected;
        const double d2 = d * d;
        chi_sums[i % 8] = std::fma(d2, inv_expected, chi_sums[i % 8]);
        h = add_entropy_term(h, log10_of_inverse_share[count], p);
        data_sum += count * static_cast<std::uint64_t>(i);
        values_seen += count != 0 ? 1 : 0;
    }
    res.chi_square = combine_partial_sums(chi_sums);
    res.data_sum = static_cast<double>(data_sum);
    res.entropy = h;
    res.serial_correlation = serial_correlation(sums, n_, values_seen <= 1);
    finish_results(acc, n_, res);  // no share is NaN: n is at least 1
    return res;
}

Results SegmentStatistics::compute_bits(Accumulators& acc) const {
    const SerialSums sums = complete_totals(acc, true);
    Results res{};
    res.serial_correlation = serial_correlation(sums, n_, acc.counts[0] == 0 || acc.counts[1] == 0);
    bit_counts(acc, n_, res);
    double h = 0.0;
    for (int i = 0; i < 2; ++i) {
        h = add_entropy_term(h, log10_of_inverse_share_[acc.counts[i]], res.probabilities[i]);
    }
    res.entropy = h;
    finish_results(acc, n_, res);
    return res;
}

}  // namespace rngscan
