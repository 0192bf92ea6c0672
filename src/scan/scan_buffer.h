// The kernels of a mode over one contiguous buffer.
#pragma once

#include <cstdint>

#include "core/accumulators.h"
#include "scan/kernels/kernel_set.h"

namespace rngscan {

// Every kernel of the mode runs over one piece before the next piece is read,
// so the bytes come from memory once and from the core's cache for the later
// kernels. Small enough to stay in L2 beside the kernels' own tables, large
// enough that the kernels' per-call costs (the histogram's clearing and
// merging) stay negligible. Measured with the scan_buffer_pieces benchmarks.
constexpr std::uint64_t SCAN_PIECE_SIZE = std::uint64_t{256} << 10;

// Monte Carlo, then the histogram and the serial products in byte mode, or the
// bit kernel in bit mode, piece by piece. Leaves total_samples to the caller.
void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode);

// The same in pieces of `piece_size` bytes (at least 1) instead of the built-in
// length, with the given kernels; any piece length and any kernel set give the
// same accumulators.
void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode,
                 std::uint64_t piece_size, const KernelSet& kernels = chosen_kernels());

}  // namespace rngscan
