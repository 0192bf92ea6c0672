#include "report/report_figures.h"

#include <cmath>
#include <cstdint>

namespace rngscan {

namespace {

// The pi that the Monte Carlo error is measured against, and 100 times the
// double nearest 1/pi as one stored constant (not 100 / pi, which differs in
// the last bit).
constexpr double PI = 3.141592653589793;
constexpr double PERCENT_PER_PI = 31.83098861837907;

// Probabilities this close to 0 or 1 are shown as bounds, not as a percentage.
constexpr double PROBABILITY_LOW = 0.0001;
constexpr double PROBABILITY_HIGH = 0.9999;

// A serial correlation below this holds SERIAL_UNDEFINED.
constexpr double SERIAL_UNDEFINED_BELOW = -99999.0;

}  // namespace

Mode mode_of(bool bit_mode) {
    if (bit_mode) {
        return Mode{"bit", 2, 1.0, 0.5};
    }
    return Mode{"byte", 256, 8.0, 127.5};
}

// A NaN or a value outside the 32-bit range yields INT32_MIN, as the
// processor's truncating conversion does, and INT32_MIN narrows to 0; the
// casts below are only reached in range, so none of them is undefined.
int compression_percent(double entropy, double max_entropy) {
    const double reduction = ((max_entropy - entropy) * 100.0) / max_entropy;
    std::int32_t truncated = INT32_MIN;
    if (reduction > -2147483649.0 && reduction < 2147483648.0) {
        truncated = static_cast<std::int32_t>(reduction);
    }
    return static_cast<std::int16_t>(truncated);
}

double monte_carlo_error_percent(double monte_carlo_pi) {
    return std::fabs(PI - monte_carlo_pi) * PERCENT_PER_PI;
}

ProbabilityShown probability_shown(double probability) {
    // Tested as "not at least", so that a NaN probability reads as the low bound.
    if (!(probability >= PROBABILITY_LOW)) {
        return ProbabilityShown::below_bound;
    }
    if (probability > PROBABILITY_HIGH) {
        return ProbabilityShown::above_bound;
    }
    return ProbabilityShown::as_percent;
}

bool serial_correlation_defined(double serial_correlation) {
    return !(serial_correlation < SERIAL_UNDEFINED_BELOW);
}

}  // namespace rngscan
