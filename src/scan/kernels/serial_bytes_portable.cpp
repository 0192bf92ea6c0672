#include <algorithm>
#include <cstdint>

#include "scan/kernels/serial_bytes.h"
#include "scan/kernels/serial_bytes_portable_block.h"

namespace rngscan::portable {

namespace {

using serial_block::BLOCK_BYTES;
using serial_block::BLOCK_READ;
using serial_block::LARGEST_PRODUCT;

// A 64-bit partial sum takes this many blocks before it goes into the
// 128-bit total.
constexpr std::uint64_t FOLD_BLOCKS = std::uint64_t{1} << 32;
static_assert(FOLD_BLOCKS * BLOCK_BYTES * LARGEST_PRODUCT <= ~std::uint64_t{0});

}  // namespace

// Sum of the products of neighbouring bytes, in exact integers, a block of
// pairs at a time (see serial_block::products); the pairs that a last whole
// block cannot take, since it would read past the end, go byte by byte.
Total serial_products_from(const std::uint8_t* data, std::uint64_t length, std::uint64_t next) {
    Total products = 0;
    while (length - next >= BLOCK_READ) {
        const std::uint64_t blocks = std::min(FOLD_BLOCKS, (length - next - 1) / BLOCK_BYTES);
        std::uint64_t partial = 0;
        for (std::uint64_t b = 0; b < blocks; ++b, next += BLOCK_BYTES) {
            partial += serial_block::products(data + next);
        }
        products += partial;
    }
    std::uint32_t rest = 0;
    for (std::uint64_t i = next + 1; i < length; ++i) {
        rest += std::uint32_t{data[i - 1]} * data[i];
    }
    return products + rest;
}

void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    acc.sum_products +=
        acc.last_sample * std::uint32_t{data[0]} + serial_products_from(data, length, 0);
    acc.last_sample = data[length - 1];
}

}  // namespace rngscan::portable
