// Reads a stream in large blocks through the kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scan/accumulators.h"
#include "scan/along_input.h"

namespace rngscan {

// One read call per block: large enough that the calls cost little beside the
// kernels, small enough that the block stays in L2 from the copy the read
// makes to the kernels that read it. Measured with the scan_stream_file
// benchmarks.
constexpr std::size_t STREAM_BLOCK_SIZE = std::size_t{256} << 10;

// Reads the descriptor to its end, block by block, and leaves it open: a
// named file's descriptor is still needed after the scan, to see whether the
// file changed. Returns false when a read fails (not at end of input); the
// driver reports the failure.
// A stop request (scan_control) ends the input after the block being read;
// a report request goes to `along` (when not null) with the bytes scanned,
// even while a stream stalls.
bool scan_descriptor(int fd, Accumulators& acc, bool bit_mode, AlongInput* along = nullptr);

// The same with the caller's block buffer of `block_size` bytes (at least 1)
// in place of the built-in one; any block length gives the same accumulators.
bool scan_descriptor(int fd, Accumulators& acc, bool bit_mode, std::uint8_t* block,
                     std::size_t block_size, AlongInput* along = nullptr);

// scan_descriptor over the stream's descriptor; nothing may have been read
// through the stream itself. The stream is closed either way.
bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode);
bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode, std::uint8_t* block,
                 std::size_t block_size);

}  // namespace rngscan
