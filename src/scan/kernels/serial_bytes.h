#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Adds the products of neighbouring byte samples to acc.sum_products, the
// first one with acc.last_sample as its left factor, and leaves the buffer's
// last byte in acc.last_sample.
void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

// The sum of the products of the neighbouring pairs that start at bytes
// `next` to length - 2 (next < length); reads only [data, data + length).
Total serial_products_from(const std::uint8_t* data, std::uint64_t length, std::uint64_t next);

}  // namespace rngscan
