#include "scan/kernels/byte_histogram.h"

namespace rngscan {

void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t local[256] = {};
    for (std::uint64_t i = 0; i < length; ++i) {
        local[data[i]] += 1;
    }
    std::uint64_t sum = 0;
    Total sum_squares = 0;
    for (std::uint32_t v = 0; v < 256; ++v) {
        acc.counts[v] += local[v];
        sum += v * local[v];
        sum_squares += static_cast<Total>(v * v) * local[v];
    }
    acc.sum += sum;
    acc.sum_squares += sum_squares;
}

}  // namespace rngscan
