#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Cuts the buffer into 6-byte Monte Carlo points, carrying a partial group in
// acc.mc_group / mc_fill from one call to the next, and counts those with
// x² + y² at most (2^24 - 1)^2, four points per AVX2 step in exact integers.
// Reads no byte outside [data, data + length).
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

// scan_monte_carlo in three parts, for kernels that count the bulk their own
// way. Books the group left open by the previous call if the buffer completes
// it, and returns where the buffer's whole points begin (length if the slots
// took every byte).
std::uint64_t monte_carlo_enter(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
// Where the whole points that start at `begin` end.
std::uint64_t monte_carlo_bulk_end(std::uint64_t length, std::uint64_t begin);
// Books the points of [begin, end), `outside` of them outside the circle, and
// leaves the bytes after them in the slots.
void monte_carlo_leave(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                       std::uint64_t begin, std::uint64_t end, std::uint64_t outside);
// How many of the points that fill [points, points + length) lie outside;
// reads no byte outside that range.
std::uint64_t count_outside(const std::uint8_t* points, std::uint64_t length);

}  // namespace rngscan
