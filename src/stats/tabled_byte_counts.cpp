#include "stats/tabled_byte_counts.h"

#include <cmath>

#include "stats/statistics_steps.h"

namespace rngscan::portable {

namespace {

// Where 1 / expected is a power of two (as it is for a length that is one),
// d2 times it is exact, so the fused step rounds no differently from a
// multiply and an add; the baseline has no FMA instruction, and there the
// fused step is a call.
template <bool EXACT_SCALING>
double chi_square_step(double sum, double d2, double inv_expected) {
    if constexpr (EXACT_SCALING) {
        return sum + d2 * inv_expected;
    } else {
        return std::fma(d2, inv_expected, sum);
    }
}

// Eight values a round, each into its lane's partial sum held in a register.
// A count is converted through int64: any count that does not fit is
// overfull, and its results are thrown away. The data sum is built in
// integers: compute_statistics's fused steps are exact below 2^53, which 255
// times any tabled length is.
template <bool EXACT_SCALING>
ByteCounts byte_counts(const std::uint64_t* counts, const ByteCountScales& s, double* shares) {
    double chi_sums[8] = {};
    ByteCounts out{0.0, 0, 0, false};
    for (int base = 0; base < 256; base += 8) {
#pragma GCC unroll 8
        for (int lane = 0; lane < 8; ++lane) {
            const int i = base + lane;
            const std::uint64_t count = counts[i];
            const double c = static_cast<double>(static_cast<std::int64_t>(count));
            shares[i] = s.share_of_one * c;
            const double d = c - s.expected;
            chi_sums[lane] = chi_square_step<EXACT_SCALING>(chi_sums[lane], d * d, s.inv_expected);
            out.data_sum += count * static_cast<std::uint64_t>(i);
            out.values_seen += count != 0 ? 1 : 0;
            out.overfull |= count > s.samples;
        }
    }
    out.chi_square = statistics_steps::combine_partial_sums(chi_sums);
    return out;
}

}  // namespace

ByteCounts tabled_byte_counts(const std::uint64_t* counts, const ByteCountScales& scales,
                              double* shares) {
    return scales.exact_scaling ? byte_counts<true>(counts, scales, shares)
                                : byte_counts<false>(counts, scales, shares);
}

}  // namespace rngscan::portable
