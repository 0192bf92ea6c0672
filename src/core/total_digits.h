// The decimal digits of a 128-bit total, which std::to_chars does not take.
#pragma once

#include <string>

#include "core/accumulators.h"

namespace rngscan {

// Appends `value` in decimal, without sign or separators.
void append_total_digits(std::string& out, Total value);

}  // namespace rngscan
