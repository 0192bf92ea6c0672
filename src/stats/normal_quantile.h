// The standard normal distribution's quantile, for showing a tail
// probability as a deviation in standard deviations.
#pragma once

namespace rngscan {

// The z with P(Z <= z) = p for a standard normal Z: -infinity at 0,
// +infinity at 1, NaN outside [0, 1]. Relative error below 1e-12.
double normal_quantile(double p);

}  // namespace rngscan
