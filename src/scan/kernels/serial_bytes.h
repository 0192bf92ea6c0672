#pragma once

#include <cstdint>

namespace rngscan {

// Adds the byte samples of the buffer to sum, sum_squares and sum_products,
// chained to last_sample. Block layout, for mapped buffers.
void scan_serial_bytes(const std::uint8_t* data, std::uint64_t length);

// The same sums in the stream layout, for stream blocks of up to 1024 bytes.
void scan_serial_bytes_stream(const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
