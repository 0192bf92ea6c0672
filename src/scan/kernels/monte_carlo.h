#pragma once

#include <cstdint>

namespace rngscan {

// Cuts the buffer into 6-byte Monte Carlo points, carrying a partial group in
// accumulators.mc_group / mc_fill from one call to the next.
void scan_monte_carlo(const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
