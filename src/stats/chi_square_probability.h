#pragma once

namespace rngscan {

// Probability that a chi-square variable with 255 (byte mode) or 1 (bit mode)
// degrees of freedom exceeds `chi_square`.
double compute_chi_square_probability(double chi_square, bool bit_mode);

}  // namespace rngscan
