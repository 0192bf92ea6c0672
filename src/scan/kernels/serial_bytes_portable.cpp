#include <algorithm>
#include <cstdint>

#include "scan/kernels/serial_bytes.h"

namespace rngscan::portable {

namespace {

// A 64-bit partial sum takes this many products of at most 255 * 255 before
// it goes into the 128-bit total.
constexpr std::uint64_t FOLD_PRODUCTS = std::uint64_t{1} << 40;
static_assert(FOLD_PRODUCTS * 255 * 255 <= ~std::uint64_t{0});

}  // namespace

Total serial_products_from(const std::uint8_t* data, std::uint64_t length, std::uint64_t next) {
    Total products = 0;
    std::uint64_t i = next + 1;
    while (i < length) {
        const std::uint64_t end = i + std::min(length - i, FOLD_PRODUCTS);
        std::uint64_t partial = 0;
        for (; i < end; ++i) {
            partial += std::uint32_t{data[i - 1]} * data[i];
        }
        products += partial;
    }
    return products;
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
