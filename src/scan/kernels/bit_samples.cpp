#include "scan/kernels/bit_samples.h"

#include <bit>

namespace rngscan {

void scan_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t ones = 0;
    std::uint64_t products = 0;
    std::uint32_t previous = acc.last_sample;
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint32_t b = data[i];
        ones += static_cast<std::uint64_t>(std::popcount(b));
        // The byte's bits with the previous sample below bit 0.
        const std::uint32_t chain = (b << 1) | previous;
        products += static_cast<std::uint64_t>(std::popcount(chain & (chain >> 1)));
        previous = b >> 7;
    }
    acc.counts[1] += ones;
    acc.sum += ones;
    acc.sum_squares += ones;
    acc.sum_products += products;
    acc.last_sample = previous;
}

}  // namespace rngscan
