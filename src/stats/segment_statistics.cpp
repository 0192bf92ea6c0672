#include "stats/segment_statistics.h"

#include <cmath>

#include "stats/statistics_steps.h"

namespace rngscan {

using namespace statistics_steps;

namespace {

// The shares, chi-square terms and data sum of byte_counts in
// compute_statistics, and its all-equal test, in one pass, each rounding step
// as there. Where 1 / expected is a power of two (as it is for a length that
// is one), d2 times it is exact, so the fused step rounds no differently from
// a multiply and an add; the baseline has no FMA instruction, and there the
// fused step is a call. The data sum is built in integers: compute_statistics's
// fused steps are exact below 2^53, which 255 * MAX_TABLED_SAMPLES is.
struct ByteCounts {
    double chi_square;
    std::uint64_t data_sum;
    int values_seen;
    bool overfull;  // a count above the length, which no scan leaves
};

template <bool EXACT_SCALING>
double chi_square_step(double sum, double d2, double inv_expected) {
    if constexpr (EXACT_SCALING) {
        return sum + d2 * inv_expected;
    } else {
        return std::fma(d2, inv_expected, sum);
    }
}

// Eight values a round, each into its lane's partial sum held in a register.
// A count is converted through int64: any count that does not fit is
// overfull, and its results are thrown away.
template <bool EXACT_SCALING>
ByteCounts byte_counts(const Accumulators& acc, std::uint64_t samples, double share_of_one,
                       double expected, double inv_expected, Results& res) {
    double chi_sums[8] = {};
    ByteCounts out{0.0, 0, 0, false};
    for (int base = 0; base < 256; base += 8) {
#pragma GCC unroll 8
        for (int lane = 0; lane < 8; ++lane) {
            const int i = base + lane;
            const std::uint64_t count = acc.counts[i];
            const double c = static_cast<double>(static_cast<std::int64_t>(count));
            res.probabilities[i] = share_of_one * c;
            const double d = c - expected;
            chi_sums[lane] = chi_square_step<EXACT_SCALING>(chi_sums[lane], d * d, inv_expected);
            out.data_sum += count * static_cast<std::uint64_t>(i);
            out.values_seen += count != 0 ? 1 : 0;
            out.overfull |= count > samples;
        }
    }
    out.chi_square = combine_partial_sums(chi_sums);
    return out;
}

}  // namespace

SegmentStatistics::SegmentStatistics(std::uint64_t samples, bool bit_mode,
                                     ByteEntropySum entropy_sum)
    : samples_(samples),
      bit_mode_(bit_mode),
      n_(static_cast<double>(samples)),
      share_of_one_(1.0 / n_),
      expected_(n_ * 0.00390625),  // n / 256
      inv_expected_(1.0 / expected_),
      entropy_sum_(entropy_sum) {
    int exponent = 0;
    exact_scaling_ = std::frexp(inv_expected_, &exponent) == 0.5;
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
    return bit_mode_ ? compute_bits(acc) : compute_bytes(acc);
}

Results SegmentStatistics::compute_bytes(Accumulators& acc) const {
    Results res{};
    const ByteCounts counts =
        exact_scaling_
            ? byte_counts<true>(acc, samples_, share_of_one_, expected_, inv_expected_, res)
            : byte_counts<false>(acc, samples_, share_of_one_, expected_, inv_expected_, res);
    if (counts.overfull) {  // it would fall off the table
        res = compute_statistics(acc, false);
        return res;
    }
    const double h =
        entropy_sum_(log10_of_inverse_share_.data(), acc.counts.data(), res.probabilities.data());
    const SerialSums sums = complete_totals(acc, false);
    res.serial_correlation = serial_correlation(sums, n_, counts.values_seen <= 1);
    res.chi_square = counts.chi_square;
    res.data_sum = static_cast<double>(counts.data_sum);
    res.entropy = h;
    finish_results(acc, n_, res);  // no share is NaN: n is at least 1
    return res;
}

Results SegmentStatistics::compute_bits(Accumulators& acc) const {
    if (acc.counts[1] > samples_) {
        return compute_statistics(acc, true);
    }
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
