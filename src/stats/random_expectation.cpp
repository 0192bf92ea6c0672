#include "stats/random_expectation.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace rngscan {

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double LN_2 = 0.6931471805599453;

// Up to this mean count per value the entropy is the binomial sum, some
// 20 sqrt(mean) terms; beyond it the asymptotic series, whose first omitted
// term is then below 1e-15 of the bias.
constexpr double EXACT_MEAN_LIMIT = 1e5;
// Binomial weights below this share of the mode's (past some ten standard
// deviations) change no digit of the sum.
constexpr double NEGLIGIBLE_WEIGHT = 1e-24;
// phi below this |x| comes from its power series, where the closed form
// would cancel its leading digits away.
constexpr double PHI_SERIES_LIMIT = 0.1;
constexpr int PHI_MAX_TERMS = 40;
constexpr double PHI_TERM_EPSILON = 1e-17;

// phi(x) = (1 + x) ln(1 + x) - x for x >= -1; phi(-1) = 1 (0 ln 0 = 0).
double phi(double x) {
    if (std::fabs(x) < PHI_SERIES_LIMIT) {
        // sum over k >= 2 of (-1)^k x^k / (k (k - 1))
        double power = x * x;
        double sum = 0.0;
        for (int k = 2; k < PHI_MAX_TERMS; ++k) {
            const double term = power / (k * (k - 1.0));
            sum += k % 2 == 0 ? term : -term;
            if (std::fabs(term) < PHI_TERM_EPSILON * sum) {
                break;
            }
            power *= x;
        }
        return sum;
    }
    if (x <= -1.0) {
        return 1.0;
    }
    return (1.0 + x) * std::log1p(x) - x;
}

// E[c ln(c / mu) - (c - mu)] for c ~ Binomial(n, p), mu = n p. The terms
// are mu phi((c - mu) / mu), never negative, so nothing cancels. The
// probabilities are built outwards from the mode by the ratio of neighbours
// and normalised by their sum, which keeps them exact to a few ulps where
// lgamma of a large n would not.
double binomial_mean_excess(double n, double p) {
    const double mu = n * p;
    const double odds = p / (1.0 - p);
    const double mode = std::floor((n + 1.0) * p);
    double weights = 1.0;
    double sum = mu * phi((mode - mu) / mu);
    double w = 1.0;
    for (double c = mode; c < n; c += 1.0) {
        w *= (n - c) / (c + 1.0) * odds;
        if (w < NEGLIGIBLE_WEIGHT) {
            break;
        }
        weights += w;
        sum += w * (mu * phi((c + 1.0 - mu) / mu));
    }
    w = 1.0;
    for (double c = mode; c > 0.0; c -= 1.0) {
        w *= c / ((n - c + 1.0) * odds);
        if (w < NEGLIGIBLE_WEIGHT) {
            break;
        }
        weights += w;
        sum += w * (mu * phi((c - 1.0 - mu) / mu));
    }
    return sum / weights;
}

// ln V - E[H] in nats for many samples: (V - 1) / 2n + (V^2 - 1) / 12n^2 +
// (V^3 - V^2) / 12n^3 (the general expansion with every share 1/V).
double entropy_bias_series(double n, double v) {
    const double first = (v - 1.0) / (2.0 * n);
    const double second = (v * v - 1.0) / (12.0 * n * n);
    const double third = (v * v * v - v * v) / (12.0 * n * n * n);
    return first + second + third;
}

}  // namespace

// H = log2 V - (1 / n) sum over the values of c log2(c / mu), each count c
// ~ Binomial(n, 1/V) with mean mu = n / V; the sum of the counts is n, so
// c - mu adds nothing to the expectation.
double expected_random_entropy(std::uint64_t samples, int values) {
    if (samples == 0 || values < 2) {
        return NOT_A_NUMBER;
    }
    const double n = static_cast<double>(samples);
    const double v = values;
    const double p = 1.0 / v;
    if (n * p > EXACT_MEAN_LIMIT) {
        return std::log2(v) - entropy_bias_series(n, v) / LN_2;
    }
    return std::log2(v) - (v / (n * LN_2)) * binomial_mean_excess(n, p);
}

RandomDeviations random_deviations(const Results& results, std::uint64_t bytes, bool bit_mode) {
    constexpr std::uint64_t BITS_PER_BYTE = 8;
    constexpr std::uint64_t MAX_BIT_BYTES = UINT64_MAX / BITS_PER_BYTE;
    constexpr double SERIAL_DEFINED_FROM = SERIAL_UNDEFINED + 1.0;
    const int values = bit_mode ? 2 : 256;
    std::uint64_t samples = bytes;
    if (bit_mode) {
        samples = bytes > MAX_BIT_BYTES ? UINT64_MAX : bytes * BITS_PER_BYTE;
    }
    RandomDeviations d{NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER};
    if (samples == 0) {
        return d;
    }
    const double n = static_cast<double>(samples);
    const double v = values;
    const double k = v - 1.0;

    const double entropy_sd = std::sqrt(2.0 * k) / (2.0 * n * LN_2);
    d.entropy = (results.entropy - expected_random_entropy(samples, values)) / entropy_sd;

    const double wh = 2.0 / (9.0 * k);
    d.chi_square = (std::cbrt(results.chi_square / k) - (1.0 - wh)) / std::sqrt(wh);

    const double sigma = std::sqrt((v * v - 1.0) / 12.0);
    d.mean = (results.mean - k * 0.5) * std::sqrt(n) / sigma;

    const std::uint64_t points = bytes / MC_GROUP_SIZE;
    if (points > 0) {
        const double p = MC_INSIDE_PROBABILITY;
        const double share = results.monte_carlo_pi * 0.25;
        d.monte_carlo = (share - p) / std::sqrt(p * (1.0 - p) / static_cast<double>(points));
    }

    if (results.serial_correlation >= SERIAL_DEFINED_FROM) {
        d.serial_correlation = results.serial_correlation * std::sqrt(n);
    }
    return d;
}

}  // namespace rngscan
