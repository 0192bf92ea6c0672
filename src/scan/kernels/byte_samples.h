#pragma once

#include <cstdint>

#include "core/accumulators.h"

// Byte mode's whole work on one buffer in one pass: exactly what
// scan_monte_carlo, count_byte_histogram and scan_serial_bytes together do to
// acc. Reads no byte outside [data, data + length).
namespace rngscan::avx2 {
void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
}  // namespace rngscan::avx2

namespace rngscan::portable {
void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
}  // namespace rngscan::portable
