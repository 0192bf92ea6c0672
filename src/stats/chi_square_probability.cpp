#include "stats/chi_square_probability.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace rngscan {

namespace {

// exp(-a) counts as zero above this a, a series term below exp(-EXP_LIMIT);
// it also separates the direct series from the logarithmic one.
constexpr double EXP_LIMIT = 20.0;
constexpr double LOG_SQRT_PI = 0.5723649429247001;  // log(sqrt(pi)) = log(Gamma(0.5))
constexpr double INV_SQRT_PI = 0.5641895835477563;  // 1 / sqrt(pi)

constexpr double SERIES_START = 0.5;
constexpr double SERIES_END = 127.0;  // (255 - 1) / 2: the series for 255 degrees of freedom

constexpr double NORMAL_CUT = 3.0;        // h = z / 2 from here on: the whole normal mass
constexpr double POLYNOMIAL_SPLIT = 1.0;  // h below: TABLE_A, from here up to NORMAL_CUT: TABLE_B

// Normal integral, h below 1: polynomial in w = h^2 (highest power first), times z.
constexpr std::array<double, 9> TABLE_A = {
    0.000124818987,  -0.001075204047, 0.005198775019,  -0.019198292004, 0.059054035642,
    -0.151968751364, 0.319152932694,  -0.531923007300, 0.797884560593,
};

// Normal integral, h from 1 up to 3: polynomial in t = h - 2 (highest power first).
constexpr std::array<double, 15> TABLE_B = {
    -0.000045255659, 0.000152529290,  -0.000019538132, -0.000676904986, 0.001390604284,
    -0.000794620820, -0.002034254874, 0.006549791214,  -0.010557625006, 0.011630447319,
    -0.009279453341, 0.005353579108,  -0.002141268741, 0.000535310849,  0.999936657524,
};

// Horner's rule, one fused step per coefficient.
template <std::size_t N>
double horner(const std::array<double, N>& coefficients, double argument) {
    double p = coefficients[0];
    for (std::size_t i = 1; i < N; ++i) {
        p = std::fma(argument, p, coefficients[i]);
    }
    return p;
}

// Probability that a standard normal variable lies between -z and +z
// (Ibbetson's polynomial approximation).
double normal_central_probability(double z) {
    const double h = z * 0.5;
    if (h >= NORMAL_CUT) {
        return 1.0;
    }
    if (h >= POLYNOMIAL_SPLIT) {
        return horner(TABLE_B, h - 2.0);
    }
    return horner(TABLE_A, h * h) * z;
}

constexpr std::size_t SERIES_TERMS =
    127;  // u = SERIES_START, SERIES_START + 1, ... up to SERIES_END
static_assert(SERIES_START + (SERIES_TERMS - 1) <= SERIES_END &&
              SERIES_START + SERIES_TERMS > SERIES_END);

// log(Gamma(u + 1)) for u = 0.5 .. 126.5, each built from the one before as
// log(u) + log(Gamma(u)): they do not depend on the chi-square, so they are
// worked out once rather than in every call.
const std::array<double, SERIES_TERMS>& log_gammas() {
    static const std::array<double, SERIES_TERMS> table = [] {
        std::array<double, SERIES_TERMS> t{};
        double log_gamma = LOG_SQRT_PI;
        double u = SERIES_START;
        for (double& entry : t) {
            log_gamma = std::log(u) + log_gamma;
            entry = log_gamma;
            u = u + 1.0;
        }
        return t;
    }();
    return table;
}

// Sum over u = 0.5 .. 126.5 of a^u e^-a / Gamma(u + 1), built in log space;
// used when e^-a itself is negligible.
double logarithmic_series(double a, double s) {
    const double log_a = std::log(a);
    const std::array<double, SERIES_TERMS>& log_gamma = log_gammas();
    double u = SERIES_START;
    for (std::size_t i = 0; i < SERIES_TERMS; ++i) {
        const double g = std::fma(u, log_a, -(log_gamma[i] + a));
        const double term = g >= -EXP_LIMIT ? std::exp(g) : 0.0;
        u = u + 1.0;
        s = term + s;
    }
    return s;
}

// The same sum built term by term without the common factor e^-a (y), which
// is applied once at the end.
double direct_series(double a, double y, double s) {
    double term = INV_SQRT_PI / std::sqrt(a);
    double total = 0.0;
    double u = SERIES_START;
    do {
        term = (term * a) / u;
        u = u + 1.0;
        total = term + total;
    } while (u <= SERIES_END);
    return std::fma(total, y, s);
}

}  // namespace

// Upper tail of the chi-square distribution for odd degrees of freedom (Hill
// and Pike): the one-degree tail from the normal integral, plus for 255
// degrees the 127-term series.
double compute_chi_square_probability(double chi_square, bool bit_mode) {
    const double x = chi_square;
    if (!(x > 0.0)) {  // zero, negative or NaN (empty input)
        return 1.0;
    }
    const double a = x * 0.5;
    const double s = 1.0 - normal_central_probability(std::sqrt(x));
    if (bit_mode) {
        return s;
    }
    if (a > EXP_LIMIT) {
        return logarithmic_series(a, s);
    }
    return direct_series(a, std::exp(-a), s);
}

}  // namespace rngscan
