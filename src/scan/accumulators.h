// The one record of running totals that every scan path fills and the
// statistics read. Every kernel must leave it exactly as the per-sample rules
// (applied sample by sample, in input order) would.
#pragma once

#include <array>
#include <cstdint>

namespace rngscan {

constexpr int MC_GROUP_SIZE = 6;

struct Accumulators {
    std::uint64_t total_samples = 0;
    // Byte mode: occurrences of each byte value. Bit mode: only counts[1]
    // (one bits) is gathered; counts[0] is completed by the statistics.
    std::array<std::uint64_t, 256> counts{};
    double sum = 0.0;
    double sum_squares = 0.0;
    // Sum of earlier * later over neighbouring samples; the statistics add the
    // wrap-around product last_sample * first_sample.
    double sum_products = 0.0;
    double first_sample = -1.0;  // stays -1.0 only for an empty input
    double last_sample = 0.0;
    // Bytes of the Monte Carlo group being collected; slots 0..mc_fill-1 are in use.
    std::array<std::uint32_t, MC_GROUP_SIZE> mc_group{};
    std::int32_t mc_fill = 0;
    std::int64_t mc_points = 0;
    std::int64_t mc_inside = 0;
};

// The process-wide instance; constant-initialised, so no code runs before main.
extern constinit Accumulators accumulators;

// Takes the very first input byte (once per run, only for a non-empty input).
// Books its samples in total_samples; reads run_options.bit_mode.
void add_first_sample(std::uint8_t value);

}  // namespace rngscan
