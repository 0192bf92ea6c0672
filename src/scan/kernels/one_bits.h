#pragma once

#include <cstdint>

namespace rngscan {

// Adds the number of one bits of the buffer to accumulators.counts[1].
void count_one_bits(const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
