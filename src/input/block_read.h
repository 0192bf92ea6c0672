// Reads a descriptor block by block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rngscan {

// Fills the block until it is full or the input ends. A pipe or a terminal
// hands over what it has, so a short read is not the end; only a read of
// nothing is. Returns the bytes read, or -1 when a read fails.
std::ptrdiff_t read_full_block(int fd, std::uint8_t* block, std::size_t size);

}  // namespace rngscan
