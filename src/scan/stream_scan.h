// Reads a stream in large blocks through the kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scan/accumulators.h"

namespace rngscan {

// One read call per block: large enough that the calls cost little beside the
// kernels, small enough that the block stays in L2 from the copy the read
// makes to the kernels that read it. Measured with the scan_stream_file
// benchmarks.
constexpr std::size_t STREAM_BLOCK_SIZE = std::size_t{256} << 10;

// Reads the stream's descriptor to its end, block by block; nothing may have
// been read through the stream itself. Returns false when a read fails (not at
// end of input); the stream is closed either way and the driver reports the
// failure.
bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode);

// The same with the caller's block buffer of `block_size` bytes (at least 1)
// in place of the built-in one; any block length gives the same accumulators.
bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode, std::uint8_t* block,
                 std::size_t block_size);

}  // namespace rngscan
