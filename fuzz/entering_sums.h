// Serial sums that enter a scan just below a boundary a narrower or inexact
// sum would break at, and cross it part way through.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/accumulators.h"

namespace scan_fuzz {

// A 32-bit lane, the last integer that a double holds exactly, a 64-bit
// lane; 0 for sums that start from zero.
constexpr int BOUNDARY_BITS[] = {0, 32, 53, 64};

// What the scan of an input adds to each serial sum, from zero.
struct Growth {
    rngscan::Total sum;
    rngscan::Total sum_squares;
    rngscan::Total sum_products;
};

inline Growth growth_of(const rngscan::Accumulators& from_zero) {
    return Growth{from_zero.sum, from_zero.sum_squares, from_zero.sum_products};
}

// Just below 2^bits, less the given share of the growth: the scan reaches the
// boundary part way through (or, for a sum the input does not grow, stays one
// below it).
inline rngscan::Total entering_total(int bits, rngscan::Total growth, unsigned crossing) {
    const rngscan::Total boundary = rngscan::Total{1} << bits;
    const rngscan::Total offset = std::min<rngscan::Total>(growth * crossing / 256, boundary - 1);
    return boundary - 1 - offset;
}

// The sums cross the boundary once the scan has added crossing/256 of what
// it adds to them.
inline void enter_sums(rngscan::Accumulators& acc, int bits, const Growth& growth,
                       unsigned crossing) {
    if (bits == 0) {
        return;
    }
    acc.sum = entering_total(bits, growth.sum, crossing);
    acc.sum_squares = entering_total(bits, growth.sum_squares, crossing);
    acc.sum_products = entering_total(bits, growth.sum_products, crossing);
}

}  // namespace scan_fuzz
