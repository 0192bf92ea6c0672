/*
 * Turns the accumulators of many equally long inputs into results, replacing the logarithm of each
 * share in the entropy sum with a lookup by count. The constructor fixes the input length and
 * fills the table, which later calls only read. An input of another length, a length without a
 * table, or a count beyond the table goes to compute_statistics instead. Byte inputs pass through
 * a counting kernel, then an entropy kernel, then finish_bytes, while bit inputs are summed
 * directly. Accumulators are completed in place along the way, so the fallback is chosen before
 * that happens.
 */
#include "stats/segment_statistics.h"

#include <cmath>

#include "stats/statistics_steps.h"

namespace rngscan {

using namespace statistics_steps;

// The initializer of scales_ reads n_, so n_ must stay declared before it in the class.
SegmentStatistics::SegmentStatistics(std::uint64_t samples, bool bit_mode,
                                     const StatisticsKernels& kernels)
    : samples_(samples),
      bit_mode_(bit_mode),
      n_(static_cast<double>(samples)),
      scales_{samples, 1.0 / n_, n_ * 0.00390625, 0.0, false},  // expected n / 256
      kernels_(kernels) {
    scales_.inv_expected = 1.0 / scales_.expected;
    int exponent = 0;
    // frexp gives a mantissa of exactly 0.5 only for a power of two: 1024 samples expect 4 per
    // value, and the inverse 0.25 passes, while 1000 samples give 0.256, mantissa 0.512, and fail.
    scales_.exact_scaling = std::frexp(scales_.inv_expected, &exponent) == 0.5;
    if (samples == 0 || samples > MAX_TABLED_SAMPLES) {
        return;
    }
    log10_of_inverse_share_.resize(samples + 1);
    // A count of zero would need log10(1 / 0), which is infinite; the zero entry keeps absent
    // values out of the entropy.
    log10_of_inverse_share_[0] = 0.0;
    for (std::uint64_t c = 1; c <= samples; ++c) {
        const double p = scales_.share_of_one * static_cast<double>(c);
        log10_of_inverse_share_[c] = std::log10(1.0 / p);
    }
}

// An empty table marks a length of zero or one above MAX_TABLED_SAMPLES, so whatever passes here
// has at least one sample.
bool SegmentStatistics::is_tabled(const Accumulators& acc) const {
    return acc.total_samples == samples_ && !log10_of_inverse_share_.empty();
}

Results SegmentStatistics::compute(Accumulators& acc) const {
    return is_tabled(acc) ? tabled_results(acc) : compute_statistics(acc, bit_mode_);
}

// One named result, returned from one place, so that it is built in the
// caller's: a Results is 2 KiB to copy, about what a tabled input's bits take
// to compute.
Results SegmentStatistics::tabled_results(Accumulators& acc) const {
    Results res;
    compute_tabled(acc, res);
    return res;
}

// Requires is_tabled(acc), which is not checked again on this path.
void SegmentStatistics::compute_tabled(Accumulators& acc, Results& res) const {
    if (bit_mode_) {
        compute_bits(acc, res);
    } else {
        compute_bytes(acc, res);
    }
}

void SegmentStatistics::compute_many(Accumulators* const* accs, std::size_t n, Results* out) const {
    for (std::size_t first = 0; first < n; first += FOUR_ENTROPY_SUMS) {
        const std::size_t left = n - first;
        compute_group(accs + first, left < FOUR_ENTROPY_SUMS ? left : FOUR_ENTROPY_SUMS,
                      out + first);
    }
}

// Up to FOUR_ENTROPY_SUMS inputs: those whose counts fit the table wait for
// one call of the four-input sum, padded with the first of them.
void SegmentStatistics::compute_group(Accumulators* const* accs, std::size_t n,
                                      Results* out) const {
    const std::uint64_t* counts[FOUR_ENTROPY_SUMS];
    const double* shares[FOUR_ENTROPY_SUMS];
    ByteCounts tallies[FOUR_ENTROPY_SUMS];
    std::size_t waiting[FOUR_ENTROPY_SUMS];
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; ++k) {
        Accumulators& acc = *accs[k];
        if (!is_tabled(acc)) {
            out[k] = compute_statistics(acc, bit_mode_);
            continue;
        }
        if (bit_mode_) {
            compute_bits(acc, out[k]);
            continue;
        }
        out[k] = Results{};
        // The shares are written straight into the caller's result, where the entropy kernel later
        // reads them through shares[m].
        tallies[m] = kernels_.tabled(acc.counts.data(), scales_, out[k].probabilities.data());
        // m does not advance here, so the next input reuses this slot.
        if (tallies[m].overfull) {
            out[k] = compute_statistics(acc, false);
            continue;
        }
        counts[m] = acc.counts.data();
        shares[m] = out[k].probabilities.data();
        waiting[m++] = k;
    }
    if (m == 0) {
        return;
    }
    double h[FOUR_ENTROPY_SUMS];
    if (m == 1) {  // alone, the one-input form wastes nothing on padding
        h[0] = kernels_.one(log10_of_inverse_share_.data(), counts[0], shares[0]);
    } else {
        // If input 1 of four is overfull, waiting holds 0, 2, 3 and the last slot repeats input 0;
        // its sum h[3] is never read.
        for (std::size_t i = m; i < FOUR_ENTROPY_SUMS; ++i) {
            counts[i] = counts[0];
            shares[i] = shares[0];
        }
        kernels_.four(log10_of_inverse_share_.data(), counts, shares, h);
    }
    for (std::size_t i = 0; i < m; ++i) {
        finish_bytes(*accs[waiting[i]], tallies[i], h[i], out[waiting[i]]);
    }
}

void SegmentStatistics::finish_bytes(Accumulators& acc, const ByteCounts& counts, double h,
                                     Results& res) const {
    const SerialSums sums = complete_totals(acc, false);
    // With at most one distinct value the samples have no variance to divide by, hence the flag.
    res.serial_correlation = serial_correlation(sums, n_, counts.values_seen <= 1);
    res.chi_square = counts.chi_square;
    res.data_sum = static_cast<double>(counts.data_sum);
    res.entropy = h;
    finish_results(acc, n_, res);  // no share is NaN: n is at least 1
}

void SegmentStatistics::compute_bytes(Accumulators& acc, Results& res) const {
    res = Results{};
    const ByteCounts counts = kernels_.tabled(acc.counts.data(), scales_, res.probabilities.data());
    if (counts.overfull) {  // it would fall off the table
        res = compute_statistics(acc, false);
        return;
    }
    finish_bytes(
        acc, counts,
        kernels_.one(log10_of_inverse_share_.data(), acc.counts.data(), res.probabilities.data()),
        res);
}

void SegmentStatistics::compute_bits(Accumulators& acc, Results& res) const {
    // Checked before the totals are completed, since a larger count would index past the table's
    // last entry, samples_.
    if (acc.counts[1] > samples_) {
        res = compute_statistics(acc, true);
        return;
    }
    // Must come before the reads of counts[0] below, which is filled in along with the totals in
    // bit mode.
    const SerialSums sums = complete_totals(acc, true);
    res = Results{};
    res.serial_correlation = serial_correlation(sums, n_, acc.counts[0] == 0 || acc.counts[1] == 0);
    bit_counts(acc, n_, res);
    double h = 0.0;
    for (int i = 0; i < 2; ++i) {
        h = add_entropy_term(h, log10_of_inverse_share_[acc.counts[i]], res.probabilities[i]);
    }
    res.entropy = h;
    finish_results(acc, n_, res);
}

}  // namespace rngscan
