/*
 * Sums the entropy terms of 256 byte values, for one input or four, and picks the form that suits
 * the processor. The runnable forms are listed once, fastest first, and the chosen one is the
 * front of that list. A caller wanting four sums at once passes its single form to
 * four_byte_entropy_sums_like, so both come from the same instruction set.
 */
#include "stats/byte_entropy_sum.h"

#include <vector>

#include "stats/statistics_steps.h"

#if RNGSCAN_AVX2_KERNELS
#include "scan/kernels/cpu_features.h"
#endif

namespace rngscan {

namespace portable {

double byte_entropy_sum(const double* log10_of_inverse_share, const std::uint64_t* counts,
                        const double* shares) {
    double h = 0.0;
    for (int v = 0; v < 256; ++v) {
        // The count itself is the table index, so the table must reach the largest count.
        h = statistics_steps::add_entropy_term(h, log10_of_inverse_share[counts[v]], shares[v]);
    }
    return h;
}

void four_byte_entropy_sums(const double* log10_of_inverse_share,
                            const std::uint64_t* const* counts, const double* const* shares,
                            double* sums) {
    double h[FOUR_ENTROPY_SUMS] = {};
    for (int v = 0; v < 256; ++v) {
        // Each chain still takes its terms in ascending v, so it rounds as the single form does.
        for (std::size_t k = 0; k < FOUR_ENTROPY_SUMS; ++k) {
            h[k] = statistics_steps::add_entropy_term(h[k], log10_of_inverse_share[counts[k][v]],
                                                      shares[k][v]);
        }
    }
    for (std::size_t k = 0; k < FOUR_ENTROPY_SUMS; ++k) {
        sums[k] = h[k];
    }
}

}  // namespace portable

namespace {

// The same processor check as the scan kernels': the AVX2 units are built for
// AVX2, FMA, BMI1 and POPCNT together.
std::vector<ByteEntropySum> find_runnable_sums() {
    std::vector<ByteEntropySum> sums;
#if RNGSCAN_AVX2_KERNELS
    if (runs_avx2_kernels(detect_cpu_features())) {
        sums.push_back(avx2::byte_entropy_sum);
    }
#endif
    // Added unconditionally and last, so the list is never empty and front() is valid.
    sums.push_back(portable::byte_entropy_sum);
    return sums;
}

}  // namespace

std::span<const ByteEntropySum> runnable_byte_entropy_sums() {
    // The static vector outlives the call, which keeps the returned span valid.
    static const std::vector<ByteEntropySum> sums = find_runnable_sums();
    return sums;
}

ByteEntropySum chosen_byte_entropy_sum() {
    static const ByteEntropySum chosen = runnable_byte_entropy_sums().front();
    return chosen;
}

FourByteEntropySums four_byte_entropy_sums_like([[maybe_unused]] ByteEntropySum one) {
#if RNGSCAN_AVX2_KERNELS
    if (one == avx2::byte_entropy_sum) {
        return avx2::four_byte_entropy_sums;
    }
#endif
    return portable::four_byte_entropy_sums;
}

}  // namespace rngscan
