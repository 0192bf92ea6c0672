#pragma once

#include <cstdint>

#include "core/accumulators.h"

// scan_serial_bytes adds the products of neighbouring byte samples to
// acc.sum_products, the first one with acc.last_sample as its left factor, and
// leaves the buffer's last byte in acc.last_sample. serial_products_from is
// the sum of the products of the neighbouring pairs that start at bytes `next`
// to length - 2 (next < length); it reads only [data, data + length).
namespace rngscan::avx2 {
void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
Total serial_products_from(const std::uint8_t* data, std::uint64_t length, std::uint64_t next);
}  // namespace rngscan::avx2

namespace rngscan::portable {
void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
Total serial_products_from(const std::uint8_t* data, std::uint64_t length, std::uint64_t next);
}  // namespace rngscan::portable
