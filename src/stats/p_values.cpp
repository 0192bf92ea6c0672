#include "stats/p_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace rngscan {

namespace {

constexpr double EPSILON = std::numeric_limits<double>::epsilon();
// Both expansions converge within a few hundred terms for the degrees of
// freedom used here; the cap only bounds a pathological argument.
constexpr int MAX_TERMS = 100000;
// Lentz's method replaces a vanishing denominator by this.
constexpr double TINY = 1e-300;

// x^a e^-x / Gamma(a), in log space so that neither factor overflows.
double gamma_prefactor(double a, double x) {
    return std::exp(a * std::log(x) - x - std::lgamma(a));
}

// P(a, x) = x^a e^-x / Gamma(a + 1) * sum x^n / ((a + 1) ... (a + n)), for
// x < a + 1, where its terms fall at once and P is not close to 1.
double lower_series(double a, double x) {
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < MAX_TERMS; ++n) {
        term *= x / (a + n);
        sum += term;
        if (term < sum * EPSILON) {
            break;
        }
    }
    return sum * gamma_prefactor(a, x);
}

// Q(a, x) as the continued fraction
// 1 / (x + 1 - a - 1 (1 - a) / (x + 3 - a - 2 (2 - a) / (x + 5 - a - ...))),
// for x >= a + 1, evaluated by the modified Lentz method.
double upper_fraction(double a, double x) {
    double b = x + 1.0 - a;
    double c = 1.0 / TINY;
    double d = 1.0 / b;
    double fraction = d;
    for (int n = 1; n < MAX_TERMS; ++n) {
        const double an = -n * (n - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < TINY) {
            d = TINY;
        }
        c = b + an / c;
        if (std::fabs(c) < TINY) {
            c = TINY;
        }
        d = 1.0 / d;
        const double step = d * c;
        fraction *= step;
        if (std::fabs(step - 1.0) < EPSILON) {
            break;
        }
    }
    return fraction * gamma_prefactor(a, x);
}

}  // namespace

GammaTails regularized_gamma(double a, double x) {
    if (std::isnan(x)) {
        return {x, x};
    }
    if (x <= 0.0) {
        return {0.0, 1.0};
    }
    if (x < a + 1.0) {
        const double lower = lower_series(a, x);
        return {lower, 1.0 - lower};
    }
    const double upper = upper_fraction(a, x);
    return {1.0 - upper, upper};
}

double two_sided(double lower, double upper) {
    if (std::isnan(lower) || std::isnan(upper)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::min(1.0, 2.0 * std::min(lower, upper));
}

double normal_two_sided(double z) {
    return std::erfc(std::fabs(z) / std::numbers::sqrt2);
}

double chi_square_two_sided(double chi_square, double degrees) {
    const GammaTails tails = regularized_gamma(degrees * 0.5, chi_square * 0.5);
    return two_sided(tails.lower, tails.upper);
}

}  // namespace rngscan
