// The block of the portable byte serial products, shared by the serial kernel
// and the fused byte-mode kernel that runs it beside the histogram.
#pragma once

#include <cstdint>

namespace rngscan::portable::serial_block {

// A block at p forms the products of the pairs starting at each of the bytes
// p to p + BLOCK_BYTES - 1, so it reads one byte more.
constexpr std::uint64_t BLOCK_BYTES = 128;
constexpr std::uint64_t BLOCK_READ = BLOCK_BYTES + 1;
constexpr std::uint64_t LARGEST_PRODUCT = 255 * 255;
static_assert(BLOCK_BYTES * LARGEST_PRODUCT <= 0xFFFFFFFFu);

// The fixed trip count, a multiple of every vector width, is what lets the
// compiler turn this into vector multiplies at -O2 (16-bit products, as
// 255 * 255 fits, widened into 32-bit lane sums) with no scalar remainder.
inline std::uint32_t products(const std::uint8_t* p) {
    std::uint32_t sum = 0;
    for (unsigned k = 0; k < BLOCK_BYTES; ++k) {
        sum += std::uint32_t{p[k]} * p[k + 1];
    }
    return sum;
}

}  // namespace rngscan::portable::serial_block
