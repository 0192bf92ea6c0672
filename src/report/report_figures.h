// What the report derives from the results beyond printing them, shared by
// the text and JSON forms so that both show the same figures.
#pragma once

namespace rngscan {

struct Mode {
    const char* unit;    // "bit" or "byte"
    int values;          // V: number of sample values
    double max_entropy;  // M: bits per sample of a perfectly random input
    double random_mean;  // mean of a perfectly random input
};

Mode mode_of(bool bit_mode);

// How much an optimal coder of the value frequencies would save, in percent:
// (M - entropy) * 100 / M truncated to 32 bits and then narrowed to 16 bits.
int compression_percent(double entropy, double max_entropy);

// |pi - estimate| as a percentage of pi.
double monte_carlo_error_percent(double monte_carlo_pi);

// Where the text report puts a chi-square probability: below 0.01 percent
// and above 99.99 percent it shows only the bound. A NaN is below.
enum class ProbabilityShown { below_bound, as_percent, above_bound };
ProbabilityShown probability_shown(double probability);

// False for the value the statistics give an undefined serial correlation.
bool serial_correlation_defined(double serial_correlation);

}  // namespace rngscan
