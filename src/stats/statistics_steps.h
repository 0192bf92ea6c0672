// The rounding steps of compute_statistics that SegmentStatistics takes as
// well: both must give the same bits, so each step is written once, here.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/accumulators.h"
#include "stats/statistics.h"

namespace rngscan::statistics_steps {

constexpr double LOG2_OF_10 = 3.321928094887362;  // double nearest log2(10)

// The exact totals, each rounded to double once.
struct SerialSums {
    double sum;
    double sum_squares;
    double sum_products;
};

// Completes `acc` (counts[0] in bit mode, the wrap-around product) and rounds
// its serial totals.
inline SerialSums complete_totals(Accumulators& acc, bool bit_mode) {
    if (bit_mode) {
        acc.counts[0] = acc.total_samples - acc.counts[1];  // the bit kernels count only ones
    }
    // Close the circle: the last sample is followed by the first. Added to the
    // exact total, so that the sum is rounded once.
    if (acc.first_sample >= 0) {
        acc.sum_products += Total{acc.last_sample} * static_cast<std::uint32_t>(acc.first_sample);
    }
    return {static_cast<double>(acc.sum), static_cast<double>(acc.sum_squares),
            static_cast<double>(acc.sum_products)};
}

// (N * sum_products - sum^2) / (N * sum_squares - sum^2), each difference
// fused so that only sum^2 is rounded before it. An input of one value (or
// none) has no serial correlation; the rounded denominator cannot tell that on
// its own, because for long inputs sum * sum is not exact and leaves a
// non-zero remainder instead of zero.
inline double serial_correlation(const SerialSums& s, double n, bool all_samples_equal) {
    if (all_samples_equal) {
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
inline void bit_counts(const Accumulators& acc, double n, Results& res) {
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
inline double combine_partial_sums(const double (&s)[8]) {
    const double t0 = s[0] + s[4];
    const double t1 = s[1] + s[5];
    const double t2 = s[2] + s[6];
    const double t3 = s[3] + s[7];
    return (t0 + t2) + (t1 + t3);
}

// One value's share p of the entropy, p * log2(1/p), added to h as
// log10(1/p) * (p * log2(10)), fused.
inline double add_entropy_term(double h, double log10_of_inverse, double p) {
    return std::fma(log10_of_inverse, p * LOG2_OF_10, h);
}

// The NaN of an invalid operation (0 / 0, 0 * inf) has its sign bit set on
// x86-64 and clear on aarch64, and the report prints the sign; every NaN
// result becomes this one, so every processor prints "-nan". (Not
// copysign(x, -1.0): where the compiler knows x for a quotient of
// non-negative numbers, it may turn that into -x, which clears the sign on
// x86-64.)
constexpr double NEGATIVE_NAN = -std::numeric_limits<double>::quiet_NaN();

inline double with_sign_if_nan(double x) {
    return std::isnan(x) ? NEGATIVE_NAN : x;
}

// The mean and the Monte Carlo estimate, then every result but the shares
// with its NaN made negative.
inline void finish_results(const Accumulators& acc, double n, Results& res) {
    res.mean = res.data_sum / n;
    const double inside = static_cast<double>(acc.mc_inside);
    const double points = static_cast<double>(acc.mc_points);
    res.monte_carlo_pi = (inside * 4.0) / points;
    res.serial_correlation = with_sign_if_nan(res.serial_correlation);
    res.chi_square = with_sign_if_nan(res.chi_square);
    res.data_sum = with_sign_if_nan(res.data_sum);
    res.entropy = with_sign_if_nan(res.entropy);
    res.monte_carlo_pi = with_sign_if_nan(res.monte_carlo_pi);
    res.mean = with_sign_if_nan(res.mean);
}

}  // namespace rngscan::statistics_steps
