#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Cuts the buffer into 6-byte Monte Carlo points, carrying a partial group in
// acc.mc_group / mc_fill from one call to the next, and counts those with
// x² + y² at most (2^24 - 1)^2, four points per AVX2 step in exact integers.
// Reads no byte outside [data, data + length).
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
