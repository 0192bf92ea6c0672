#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Cuts the buffer into 6-byte Monte Carlo points, carrying a partial group in
// acc.mc_group / mc_fill from one call to the next.
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
