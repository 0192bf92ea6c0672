#pragma once

#include <cstdint>

namespace rngscan {

// Adds the occurrences of every byte value of the buffer to accumulators.counts.
void count_byte_histogram(const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
