// The block of the portable byte serial products, shared by the serial kernel
// and the fused byte-mode kernel that runs it beside the histogram.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace rngscan::portable::serial_block {

// A block at p forms the products of the pairs starting at each of the bytes
// p to p + BLOCK_BYTES - 1, so it reads one byte more.
constexpr std::uint64_t BLOCK_BYTES = 128;
constexpr std::uint64_t BLOCK_READ = BLOCK_BYTES + 1;
constexpr std::uint64_t LARGEST_PRODUCT = 255 * 255;
static_assert(BLOCK_BYTES * LARGEST_PRODUCT <= 0xFFFFFFFFu);

// Where the earlier and the later byte of a 16-bit word loaded from memory
// sit, on either byte order.
constexpr unsigned EARLIER_SHIFT = std::endian::native == std::endian::little ? 0 : 8;
constexpr unsigned LATER_SHIFT = 8 - EARLIER_SHIFT;

inline std::uint32_t earlier_byte(std::uint16_t w) {
    return (w >> EARLIER_SHIFT) & 0xFF;
}
inline std::uint32_t later_byte(std::uint16_t w) {
    return (w >> LATER_SHIFT) & 0xFF;
}

inline std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The words at p + 2k and p + 2k + 1 hold the bytes a, b and b, c around
// every odd byte b, so one product b·(a + c) gives two pairs' products.
// 16-bit lanes loaded whole (no byte shuffles) and the fixed trip count, a
// multiple of every vector width, let GCC vectorise this at -O2 on the
// baseline with no scalar remainder: two shifts, a mask, an add and a
// widening multiply per eight lanes. Unrolled whole, the vector loop costs no
// branch, which the fused kernel feels beside the histogram's work.
inline std::uint32_t products(const std::uint8_t* p) {
    std::uint32_t sum = 0;
#pragma GCC unroll 8
    for (unsigned k = 0; k < BLOCK_BYTES / 2; ++k) {
        const std::uint16_t ab = load16(p + 2 * k);
        const std::uint16_t bc = load16(p + 2 * k + 1);
        sum += later_byte(ab) * (earlier_byte(ab) + later_byte(bc));
    }
    return sum;
}

}  // namespace rngscan::portable::serial_block
