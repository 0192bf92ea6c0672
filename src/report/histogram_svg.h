// The picture of the value counts against what random data gives: the
// expected count and a band of three standard deviations around it, and
// below, each count's deviation from the expected one.
#pragma once

#include <string>
#include <string_view>

#include "core/accumulators.h"

namespace rngscan {

// `acc` as compute_statistics left it (counts[0] complete in bit mode).
// `input` names the input, as it is to be shown.
std::string histogram_svg(const Accumulators& acc, bool bit_mode, std::string_view input);

}  // namespace rngscan
