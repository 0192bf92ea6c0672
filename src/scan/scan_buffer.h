// The fixed kernel sequence for one contiguous buffer.
#pragma once

#include <cstdint>

namespace rngscan {

// Mapped chunks and stream blocks run the same kernels; only the lane layout
// of the serial-correlation kernels differs (the results do not).
enum class BufferOrigin : std::uint8_t { mapped, stream };

// Monte Carlo first, then the histogram and serial sums in byte mode, or the
// bit kernels in bit mode. Leaves total_samples to the caller.
void scan_buffer(const std::uint8_t* data, std::uint64_t length, BufferOrigin origin);

}  // namespace rngscan
