#include "scan/accumulators.h"

#include "cli/options.h"

namespace rngscan {

constinit Accumulators accumulators{};

void add_first_sample(std::uint8_t value) {
    Accumulators& acc = accumulators;
    acc.mc_group[acc.mc_fill] = value;
    acc.mc_fill += 1;
    if (run_options.bit_mode) {
        acc.total_samples += 8;
        const double ones = __builtin_popcount(value);
        acc.counts[1] += static_cast<std::uint64_t>(__builtin_popcount(value));
        acc.sum += ones;
        acc.sum_squares += ones;
        // The seven products of neighbouring bits inside the byte: b_k * b_(k+1)
        // is 1 exactly where bits k and k+1 are both set.
        acc.sum_products += __builtin_popcount(value & (value >> 1));
        acc.first_sample = value & 1;
        acc.last_sample = value >> 7;
    } else {
        acc.total_samples += 1;
        const double x = value;
        acc.counts[value] += 1;
        acc.sum += x;
        acc.sum_squares += x * x;
        acc.first_sample = x;
        acc.last_sample = x;
    }
}

}  // namespace rngscan
