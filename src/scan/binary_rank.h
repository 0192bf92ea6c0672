// The rank over GF(2) of a square bit matrix, for the rank tests.
#pragma once

#include <cstdint>

namespace rngscan {

// The rank of the size x size bit matrix whose row i is bytes
// [i * size / 8, (i + 1) * size / 8); `size` a multiple of 64.
int binary_rank(const std::uint8_t* bytes, int size);

}  // namespace rngscan
