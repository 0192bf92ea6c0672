// The entropy of the 256 byte values from tabled logarithms: the chain of 256
// fused steps that dominates a segment's statistics. The baseline has no FMA
// instruction, so there each step is a call; the vector kernel sets inline
// it. All round alike: a fused step is exact but for its one rounding. Each
// kernel set has its forms (stats/generic/entropy_sums.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rngscan {

// Sum over v = 0..255 of log10(1 / p) * (p * log2(10)) in ascending v, fused,
// with p = shares[v] and log10(1 / p) = log10_of_inverse_share[counts[v]]. A
// value never seen (tabled 0, share 0) adds fma(0, 0, h) = h (h is never -0),
// just as compute_statistics's skipping it does.
using ByteEntropySum = double (*)(const double* log10_of_inverse_share, const std::uint64_t* counts,
                                  const double* shares);

// The sums of FOUR_ENTROPY_SUMS inputs at once: sums[k] is the ByteEntropySum
// of counts[k] and shares[k], to the bit. Their chains do not wait on each
// other, so each step of one overlaps the others' instead of waiting alone.
constexpr std::size_t FOUR_ENTROPY_SUMS = 4;
using FourByteEntropySums = void (*)(const double* log10_of_inverse_share,
                                     const std::uint64_t* const* counts,
                                     const double* const* shares, double* sums);

}  // namespace rngscan
