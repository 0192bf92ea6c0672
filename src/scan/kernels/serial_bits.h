#pragma once

#include <cstdint>

namespace rngscan {

// Adds the bit samples of the buffer (bit 0 first in each byte) to sum,
// sum_squares and sum_products, chained to last_sample. Pair layout, for
// mapped buffers.
void scan_serial_bits(const std::uint8_t* data, std::uint64_t length);

// The same sums in the byte layout, for stream blocks.
void scan_serial_bits_stream(const std::uint8_t* data, std::uint64_t length);

// Bit mode's work on one buffer: count_one_bits, then the serial sums.
void scan_bits(const std::uint8_t* data, std::uint64_t length);
void scan_bits_stream(const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
