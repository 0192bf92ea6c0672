// The picture of the value counts against what random data gives: the
// expected count and a band of three standard deviations around it.
#pragma once

#include <string>

#include "core/accumulators.h"

namespace rngscan {

// `acc` as compute_statistics left it (counts[0] complete in bit mode).
std::string histogram_svg(const Accumulators& acc, bool bit_mode);

}  // namespace rngscan
