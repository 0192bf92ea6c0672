#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Byte mode's histogram and serial products in one pass: exactly what
// count_byte_histogram followed by scan_serial_bytes does to acc.
void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
