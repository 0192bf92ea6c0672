#pragma once

#include <cstdint>

#include "core/accumulators.h"

// Bit mode's work on one buffer (bit 0 of each byte first): the one bits go to
// acc.counts[1], acc.sum and acc.sum_squares; the products of neighbouring
// bits, the first with acc.last_sample, to acc.sum_products; bit 7 of the last
// byte is left in acc.last_sample.
namespace rngscan::avx2 {
void scan_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
}  // namespace rngscan::avx2

namespace rngscan::portable {
void scan_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
}  // namespace rngscan::portable
