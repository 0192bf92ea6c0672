#include "stats/chi_square_reference.h"

#include <cmath>

#include "stats/chi_square_probability.h"

namespace rngscan::reference {

namespace {

constexpr double EXP_LIMIT = 20.0;
constexpr double LOG_SQRT_PI = 0.5723649429247001;  // log(Gamma(0.5))

// Sum over u = 0.5 .. 126.5 of a^u e^-a / Gamma(u + 1) in log space.
double logarithmic_series(double a, double s) {
    const double log_a = std::log(a);
    double log_gamma = LOG_SQRT_PI;
    double u = 0.5;
    do {
        log_gamma = std::log(u) + log_gamma;  // now log(Gamma(u + 1))
        const double g = std::fma(u, log_a, -(log_gamma + a));
        const double term = g >= -EXP_LIMIT ? std::exp(g) : 0.0;
        u = u + 1.0;
        s = term + s;
    } while (u <= 127.0);
    return s;
}

}  // namespace

double chi_square_probability(double chi_square, bool bit_mode) {
    const double a = chi_square * 0.5;
    if (bit_mode || !(a > EXP_LIMIT)) {
        return compute_chi_square_probability(chi_square, bit_mode);
    }
    // The one-degree tail, which is what bit mode returns.
    return logarithmic_series(a, compute_chi_square_probability(chi_square, true));
}

}  // namespace rngscan::reference
