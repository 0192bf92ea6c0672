// Derives the report's statistics from the completed accumulators.
#pragma once

#include <array>

#include "core/accumulators.h"

namespace rngscan {

// The serial correlation when it is undefined; the report treats any value
// below -99999.0 as undefined.
constexpr double SERIAL_UNDEFINED = -100000.0;

struct Results {
    double serial_correlation = 0.0;
    std::array<double, 256> probabilities{};  // only 0 and 1 are set in bit mode
    double chi_square = 0.0;
    double data_sum = 0.0;
    double entropy = 0.0;
    double monte_carlo_pi = 0.0;
    double mean = 0.0;
    double chi_square_probability = 0.0;  // filled by compute_chi_square_probability
};

// Completes `acc` (counts[0] in bit mode, the wrap-around product) and returns
// every result but chi_square_probability. Call once per run.
Results compute_statistics(Accumulators& acc, bool bit_mode);

}  // namespace rngscan
