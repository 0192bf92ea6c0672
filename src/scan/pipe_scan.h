// A stream (a pipe, a socket, a terminal) scanned by several threads: this
// thread reads blocks while workers scan the blocks already read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// A multiple of the Monte Carlo group, so that every block but the last
// starts a group; large enough that a worker spends far longer scanning a
// block than taking it, small enough that the blocks in flight stay few MiB.
constexpr std::size_t PIPE_BLOCK_SIZE = std::size_t{MC_GROUP_SIZE} << 17;

// Blocks in flight per worker: one being scanned and one read ahead.
constexpr unsigned BLOCKS_PER_WORKER = 2;

// The reader scans this much of a stream alone before it starts workers: a
// short input takes less time than starting them.
constexpr std::uint64_t ALONE_BYTES = std::uint64_t{4} << 20;

// Reads the descriptor to its end and feeds every byte to `acc` (fresh) as a
// one-thread scan would, with `threads` threads (the reader included;
// EVERY_PROCESSOR for as many as there are). Returns false when a read
// fails; every thread has stopped by then, and the descriptor is left open.
bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads);

// The same with blocks of `block_size` bytes, a multiple of MC_GROUP_SIZE,
// and the workers started once `alone_bytes` are read.
bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                          std::size_t block_size, std::uint64_t alone_bytes);

// Enlarges the buffer of the pipe behind `fd` as far as the system lets an
// unprivileged process (fs.pipe-max-size), so that each read takes more.
// Does nothing to anything but a pipe; a refusal changes nothing.
void enlarge_pipe(int fd);

}  // namespace rngscan
