#include "stats/statistics.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace rngscan {

namespace {

constexpr double LOG2_OF_10 = 3.321928094887362;  // double nearest log2(10)

// True when every sample of the input has the same value (or there is none).
// Such a sequence has no serial correlation; the rounded denominator below
// cannot tell that on its own, because for long inputs sum * sum is not
// exact and leaves a non-zero remainder instead of zero.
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

// The exact totals, each rounded to double once.
struct SerialSums {
    double sum;
    double sum_squares;
    double sum_products;
};

// (N * sum_products - sum^2) / (N * sum_squares - sum^2), each difference
// fused so that only sum^2 is rounded before it.
double serial_correlation(const Accumulators& acc, const SerialSums& s, double n, bool bit_mode) {
    if (all_samples_equal(acc, bit_mode)) {
        return SERIAL_UNDEFINED;
    }
    const double q = s.sum * s.sum;
    const double denominator = std::fma(s.sum_squares, n, -q);
    if (denominator == 0.0) {
        return SERIAL_UNDEFINED;
    }
    return std::fma(n, s.sum_products, -q) / denominator;
}

// Shares and chi-square of the two bit values; plain rounded steps, no fused
// operation, so that the statistic is the textbook one rounded step by step.
void bit_counts(const Accumulators& acc, double n, Results& res) {
    const double r = 1.0 / n;
    const double expected = n * 0.5;
    const double k = r + r;  // 1 / expected
    double terms[2];
    for (int i = 0; i < 2; ++i) {
        const double c = static_cast<double>(acc.counts[i]);
        res.probabilities[i] = r * c;
        const double d = c - expected;
        terms[i] = (d * d) * k;
    }
    res.chi_square = terms[0] + terms[1];
    res.data_sum = static_cast<double>(acc.counts[1]);
}

// Eight partial sums S_0..S_7 combined as (T0 + T2) + (T1 + T3) with
// Tj = Sj + S(j+4): the order of an eight-lane accumulation folded in halves.
double combine_partial_sums(const double (&s)[8]) {
    const double t0 = s[0] + s[4];
    const double t1 = s[1] + s[5];
    const double t2 = s[2] + s[6];
    const double t3 = s[3] + s[7];
    return (t0 + t2) + (t1 + t3);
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

// Sum of p * log2(1/p) as log10(1/p) * (p * log2(10)), fused. Values never seen
// (p = 0) are skipped; a NaN share (empty input) is not, so it reaches the result.
double entropy(const Results& res, int value_count) {
    double h = 0.0;
    for (int i = 0; i < value_count; ++i) {
        const double p = res.probabilities[i];
        if (p <= 0.0) {
            continue;
        }
        h = std::fma(std::log10(1.0 / p), p * LOG2_OF_10, h);
    }
    return h;
}

// The NaN of an invalid operation (0 / 0, 0 * inf) has its sign bit set on
// x86-64 and clear on aarch64, and the report prints the sign; every NaN
// result becomes this one, so every processor prints "-nan". (Not
// copysign(x, -1.0): where the compiler knows x for a quotient of
// non-negative numbers, it may turn that into -x, which clears the sign on
// x86-64.)
constexpr double NEGATIVE_NAN = -std::numeric_limits<double>::quiet_NaN();

double with_sign_if_nan(double x) {
    return std::isnan(x) ? NEGATIVE_NAN : x;
}

void sign_nans(Results& res) {
    for (double& p : res.probabilities) {
        p = with_sign_if_nan(p);
    }
    res.serial_correlation = with_sign_if_nan(res.serial_correlation);
    res.chi_square = with_sign_if_nan(res.chi_square);
    res.data_sum = with_sign_if_nan(res.data_sum);
    res.entropy = with_sign_if_nan(res.entropy);
    res.monte_carlo_pi = with_sign_if_nan(res.monte_carlo_pi);
    res.mean = with_sign_if_nan(res.mean);
}

}  // namespace

Results compute_statistics(Accumulators& acc, bool bit_mode) {
    if (bit_mode) {
        acc.counts[0] = acc.total_samples - acc.counts[1];  // the bit kernels count only ones
    }
    const double n = static_cast<double>(acc.total_samples);
    // Close the circle: the last sample is followed by the first. Added to the
    // exact total, so that the sum is rounded once.
    if (acc.first_sample >= 0) {
        acc.sum_products += Total{acc.last_sample} * static_cast<std::uint32_t>(acc.first_sample);
    }
    const SerialSums sums{static_cast<double>(acc.sum), static_cast<double>(acc.sum_squares),
                          static_cast<double>(acc.sum_products)};

    Results res{};
    res.serial_correlation = serial_correlation(acc, sums, n, bit_mode);
    if (bit_mode) {
        bit_counts(acc, n, res);
    } else {
        byte_counts(acc, n, res);
    }
    res.entropy = entropy(res, bit_mode ? 2 : 256);
    res.mean = res.data_sum / n;
    const double inside = static_cast<double>(acc.mc_inside);
    const double points = static_cast<double>(acc.mc_points);
    res.monte_carlo_pi = (inside * 4.0) / points;
    sign_nans(res);
    return res;
}

}  // namespace rngscan
