// The record of running totals that every scan path fills and the statistics
// read. Every kernel must leave it exactly as the per-sample rules (applied
// sample by sample, in input order) would.
#pragma once

#include <array>
#include <cstdint>

namespace rngscan {

constexpr int MC_GROUP_SIZE = 6;

// Every term of the serial sums is a whole number of at most 255 * 255, so the
// sums are exact integers. 128 bits hold them for any input a 64-bit length
// can describe (2^64 bytes * 65025 < 2^80); the statistics round them to
// double once, when the scan is over.
using Total = unsigned __int128;

struct Accumulators {
    std::uint64_t total_samples = 0;
    // Byte mode: occurrences of each byte value. Bit mode: only counts[1]
    // (one bits) is gathered; counts[0] is completed by the statistics.
    std::array<std::uint64_t, 256> counts{};
    Total sum = 0;
    Total sum_squares = 0;
    // Sum of earlier * later over neighbouring samples; the statistics add the
    // wrap-around product last_sample * first_sample.
    Total sum_products = 0;
    std::int32_t first_sample = -1;  // stays -1 only for an empty input
    std::uint32_t last_sample = 0;   // the left factor of the next product
    // Bytes of the Monte Carlo group being collected; slots 0..mc_fill-1 are in use.
    std::array<std::uint32_t, MC_GROUP_SIZE> mc_group{};
    std::int32_t mc_fill = 0;
    std::int64_t mc_points = 0;
    std::int64_t mc_inside = 0;
};

// Takes the very first input byte (once per run, only for a non-empty input)
// and books its samples in total_samples.
void add_first_sample(Accumulators& acc, std::uint8_t value, bool bit_mode);

}  // namespace rngscan
