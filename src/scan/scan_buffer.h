// The kernels of a mode over one contiguous buffer.
#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Monte Carlo, then the histogram and the serial products in byte mode, or the
// bit kernel in bit mode. Leaves total_samples to the caller.
void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode);

}  // namespace rngscan
