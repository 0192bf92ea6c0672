#pragma once

#include <cstdint>

#include "core/accumulators.h"

// Adds the occurrences of every byte value of the buffer to acc.counts, and
// the buffer's share of acc.sum and acc.sum_squares, which follow from those
// occurrences (v * count[v] and v * v * count[v]).
namespace rngscan::avx2 {
void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
}  // namespace rngscan::avx2

namespace rngscan::portable {
void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
}  // namespace rngscan::portable
