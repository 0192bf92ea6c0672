/*
 * Sums the products of neighbouring bytes one pair at a time, with last_sample joining successive
 * buffers.
 */
#include "scan/kernels/serial_bytes.h"

namespace rngscan {

void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        // An empty buffer leaves last_sample for the next one.
        return;
    }
    Total products = acc.last_sample * std::uint32_t{data[0]};
    for (std::uint64_t i = 1; i < length; ++i) {
        products += std::uint32_t{data[i - 1]} * data[i];
    }
    acc.sum_products += products;
    acc.last_sample = data[length - 1];
}

}  // namespace rngscan
