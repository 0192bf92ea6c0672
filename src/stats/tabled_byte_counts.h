// The 256-value pass of SegmentStatistics over a byte input's counts: the
// shares, chi-square terms and data sum of byte_counts in compute_statistics,
// and its all-equal test, each rounding step as there. Each kernel set has
// its form (stats/generic/tabled_byte_counts.h); all give the same bits.
#pragma once

#include <cstdint>

namespace rngscan {

// What the pass needs of the inputs' length, worked out once for it.
struct ByteCountScales {
    std::uint64_t samples;  // below 2^32, as every tabled length is
    double share_of_one;    // 1 / n: a value seen c times has the share share_of_one * c
    double expected;        // the count of each value that chance expects, n / 256
    double inv_expected;
    bool exact_scaling;  // inv_expected is a power of two
};

struct ByteCounts {
    double chi_square;
    std::uint64_t data_sum;
    int values_seen;
    bool overfull;  // a count above the length, which no scan leaves; the rest is then void
};

// Writes shares[v] = share_of_one * counts[v] for v = 0..255 and returns the rest.
using TabledByteCounts = ByteCounts (*)(const std::uint64_t* counts, const ByteCountScales& scales,
                                        double* shares);

}  // namespace rngscan
