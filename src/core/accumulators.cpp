#include "core/accumulators.h"

#include <bit>

namespace rngscan {

void add_first_sample(Accumulators& acc, std::uint8_t value, bool bit_mode) {
    acc.mc_group[acc.mc_fill] = value;
    acc.mc_fill += 1;
    if (bit_mode) {
        const auto ones = static_cast<std::uint64_t>(std::popcount(value));
        acc.total_samples += 8;
        acc.counts[1] += ones;
        acc.sum += ones;
        acc.sum_squares += ones;
        // The seven products of neighbouring bits inside the byte: b_k * b_(k+1)
        // is 1 exactly where bits k and k+1 are both set.
        acc.sum_products +=
            static_cast<unsigned>(std::popcount(static_cast<unsigned>(value & (value >> 1))));
        acc.first_sample = value & 1;
        acc.last_sample = value >> 7;
    } else {
        acc.total_samples += 1;
        acc.counts[value] += 1;
        acc.sum += value;
        acc.sum_squares += static_cast<std::uint32_t>(value) * value;
        acc.first_sample = value;
        acc.last_sample = value;
    }
}

}  // namespace rngscan
