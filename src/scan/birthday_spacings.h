// Birthday spacings of one block: the duplicate distances between its
// points once they are sorted.
#pragma once

#include <cstdint>

#include "scan/test_counts.h"

namespace rngscan {

// For the BIRTHDAY_BLOCK_BYTES bytes at `block`: point i is bytes
// [4i, 4i + 4) as a big-endian number; with the points sorted, the spacings
// are v_0 and v_i - v_(i-1); sorted in turn, the result is how many of them
// equal the one before.
std::uint64_t birthday_duplicates(const std::uint8_t* block);

}  // namespace rngscan
