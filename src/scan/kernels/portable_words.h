// Word loads for the portable kernels.
#pragma once

#include <cstdint>

namespace rngscan::portable {

// The eight bytes at p as a little-endian word, whatever the host's byte
// order; compilers turn this into one load on little-endian machines.
inline std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t w = 0;
    for (int k = 7; k >= 0; --k) {
        w = (w << 8) | p[k];
    }
    return w;
}

}  // namespace rngscan::portable
