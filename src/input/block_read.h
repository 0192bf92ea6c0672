// Reads a descriptor until a block is full or the input ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rngscan {

// Fills `block` with up to `size` bytes read from `fd`. A pipe or a terminal
// hands over what it has, so a short read is not the end; only a read of
// nothing is. An interrupted read is made again, and a descriptor left
// non-blocking by whoever opened it is waited for until it has more. Returns
// the bytes read, fewer than `size` only at the end of the input, or -1 when
// a read fails.
std::ptrdiff_t read_full_block(int fd, std::uint8_t* block, std::size_t size);

// The same for the `size` bytes at `offset` of a file, read with pread: a
// file system that has nothing yet (EAGAIN) is waited for as a stream is.
std::ptrdiff_t read_full_block_at(int fd, std::uint8_t* block, std::size_t size,
                                  std::uint64_t offset);

}  // namespace rngscan
