#include "stats/normal_quantile.h"

#include <cmath>
#include <limits>

namespace rngscan {

namespace {

// Acklam's rational approximations (relative error 1.15e-9), for the
// central region and for the tails beyond P_LOW; one Halley step on the
// exact erfc form then brings the error near the double's.
// Used for p up to 1/2, the upper half by symmetry.
constexpr double A[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                        1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
constexpr double B[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                        6.680131188771972e+01, -1.328068155288572e+01};
constexpr double C[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                        -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
constexpr double D[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                        3.754408661907416e+00};
constexpr double P_LOW = 0.02425;
constexpr double SQRT_2PI = 2.5066282746310002;
constexpr double SQRT_HALF = 0.70710678118654752;

double tail(double q) {
    return (((((C[0] * q + C[1]) * q + C[2]) * q + C[3]) * q + C[4]) * q + C[5]) /
           ((((D[0] * q + D[1]) * q + D[2]) * q + D[3]) * q + 1.0);
}

}  // namespace

double normal_quantile(double p) {
    if (!(p >= 0.0 && p <= 1.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (p == 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    if (p == 1.0) {
        return std::numeric_limits<double>::infinity();
    }
    // 1 - p is exact above 1/2: the lower tail alone does the work.
    if (p > 0.5) {
        return -normal_quantile(1.0 - p);
    }
    double z = 0.0;
    if (p < P_LOW) {
        z = tail(std::sqrt(-2.0 * std::log(p)));
    } else {
        const double q = p - 0.5;
        const double r = q * q;
        z = (((((A[0] * r + A[1]) * r + A[2]) * r + A[3]) * r + A[4]) * r + A[5]) * q /
            (((((B[0] * r + B[1]) * r + B[2]) * r + B[3]) * r + B[4]) * r + 1.0);
    }
    // Halley's step on the lower tail, which erfc keeps exact far out.
    const double e = 0.5 * std::erfc(-z * SQRT_HALF) - p;
    const double u = e * SQRT_2PI * std::exp(0.5 * z * z);
    return z - u / (1.0 + 0.5 * z * u);
}

}  // namespace rngscan
