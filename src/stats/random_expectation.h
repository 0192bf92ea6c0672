// What independent uniform samples give for the report's statistics: the
// expected entropy of a finite input, and how far a set of results lies from
// random data in standard deviations.
#pragma once

#include <cstdint>

#include "stats/statistics.h"

namespace rngscan {

// A Monte Carlo point is inside when x^2 + y^2 <= (2^24 - 1)^2, for x, y in
// [0, 2^24). The number of such lattice points, counted exactly, over the
// 2^48 points makes the exact inside probability of uniform bytes; it is
// 3.4e-8 below pi / 4, a bias that would grow into a z-score as the input grows.
constexpr std::int64_t MC_LATTICE_INSIDE = 221069920168561;
constexpr int MC_GRID_BITS = 48;
constexpr double MC_GRID_POINTS = 281474976710656.0;                          // 2^48
constexpr double MC_INSIDE_PROBABILITY = MC_LATTICE_INSIDE / MC_GRID_POINTS;  // exact in a double

// The expected plug-in entropy, in bits per sample, of `samples` independent
// uniform samples of `values` (2 or more) values: below log2(values), by
// about (values - 1) / (2 ln 2 samples). NaN for no samples.
double expected_random_entropy(std::uint64_t samples, int values);

// Each statistic's distance from random data in standard deviations (about
// standard normal for random data of some thousands of samples on), NaN
// where it is undefined (no samples, no Monte Carlo point, an undefined
// serial correlation). n is the number of samples, V the number of values.
struct RandomDeviations {
    // (H - E[H]) / sd(H), with E[H] from expected_random_entropy and
    // sd(H) = sqrt(2 (V - 1)) / (2 n ln 2): the plug-in entropy of uniform
    // counts is log2(V) - chi-square / (2 n ln 2) to second order.
    double entropy;
    // Wilson-Hilferty: ((chi2 / k)^(1/3) - 1 + 2 / (9k)) / sqrt(2 / (9k)) for
    // k = V - 1 degrees of freedom, near normal even for k = 1.
    double chi_square;
    // (mean - (V - 1) / 2) sqrt(n) / sigma, sigma^2 = (V^2 - 1) / 12.
    double mean;
    // (inside share - p) / sqrt(p (1 - p) / points), p = MC_INSIDE_PROBABILITY
    // and one point per 6 bytes.
    double monte_carlo;
    // r sqrt(n); the exact mean -1 / (n - 1) of r is far below its spread.
    double serial_correlation;
};

// `results` of `bytes` bytes of input, chi_square_probability not needed.
RandomDeviations random_deviations(const Results& results, std::uint64_t bytes, bool bit_mode);

}  // namespace rngscan
