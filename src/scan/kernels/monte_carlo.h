#pragma once

#include <cstdint>

#include "core/accumulators.h"

// Cuts the buffer into 6-byte Monte Carlo points, carrying a partial group in
// acc.mc_group / mc_fill from one call to the next, and counts those with
// x² + y² at most (2^24 - 1)^2 in exact integers. Reads no byte outside
// [data, data + length). count_outside gives how many of the points that fill
// [points, points + length) lie outside, for kernels that walk the bulk their
// own way.
namespace rngscan::avx2 {
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
std::uint64_t count_outside(const std::uint8_t* points, std::uint64_t length);
}  // namespace rngscan::avx2

namespace rngscan::portable {
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
std::uint64_t count_outside(const std::uint8_t* points, std::uint64_t length);
}  // namespace rngscan::portable
