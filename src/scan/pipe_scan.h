// A stream (a pipe, a socket, a terminal) scanned by several threads: this
// thread reads blocks while workers scan the blocks already read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/accumulators.h"
#include "scan/along_input.h"

namespace rngscan {

// Large enough that a worker spends far longer scanning a block than taking
// it, small enough that the blocks in flight stay few MiB.
constexpr std::size_t PIPE_BLOCK_SIZE = std::size_t{MC_GROUP_SIZE} << 17;

// Blocks in flight per worker: one being scanned and one read ahead.
constexpr unsigned BLOCKS_PER_WORKER = 2;

// The reader scans this much of a stream alone before it starts workers: a
// short input takes less time than starting them.
constexpr std::uint64_t ALONE_BYTES = std::uint64_t{4} << 20;

// Reads the descriptor to its end and feeds every byte to `acc` (fresh) as a
// one-thread scan would, with `threads` threads (the reader included;
// EVERY_PROCESSOR for as many as there are), and what is found along the
// input to `along` (none when null). A stop request (scan_control) ends the
// input where the reader stands, a report request is served as soon as the
// bytes read are scanned, even while the stream stalls. Returns false when
// a read fails; every thread has stopped by then, and the descriptor is left
// open.
bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                          AlongInput* along = nullptr);

// The same with blocks of `block_size` bytes (at least 1), and the workers
// started once `alone_bytes` are read.
bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                          std::size_t block_size, std::uint64_t alone_bytes,
                          AlongInput* along = nullptr);

// Enlarges the buffer of the pipe behind `fd` as far as the system lets an
// unprivileged process (fs.pipe-max-size), so that each read takes more.
// Does nothing to anything but a pipe; a refusal changes nothing.
void enlarge_pipe(int fd);

}  // namespace rngscan
