#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Adds the products of neighbouring byte samples to acc.sum_products, the
// first one with acc.last_sample as its left factor, and leaves the buffer's
// last byte in acc.last_sample.
void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

}  // namespace rngscan
