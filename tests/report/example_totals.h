// The accumulators and results of small known inputs that the text, CSV and
// JSON report tests print: the bytes 0 to 255 ascending, and the six bytes
// 0, 0, 0, 255, 255, 255 in bit mode.
#pragma once

#include "core/accumulators.h"
#include "stats/statistics.h"

namespace rngscan::testing_support {

// The bytes 0 to 255 once each, ascending, as compute_statistics leaves them:
// sums 32640 and 5559680, sum of products 5527040 (the wrap-around pair 255,
// 0 adds nothing); 30 of 42 points inside.
inline Accumulators ascending_accumulators() {
    Accumulators acc;
    acc.total_samples = 256;
    acc.counts.fill(1);
    acc.sum = 32640;
    acc.sum_squares = 5559680;
    acc.sum_products = 5527040;
    acc.mc_points = 42;
    acc.mc_inside = 30;
    return acc;
}

inline Results ascending_results() {
    Results r;
    r.entropy = 8.0;
    r.chi_square = 0.0;
    r.chi_square_probability = 1.0;
    r.mean = 127.5;
    r.monte_carlo_pi = (30.0 * 4) / 42.0;
    r.serial_correlation =
        (256.0 * 5527040.0 - 32640.0 * 32640.0) / (256.0 * 5559680.0 - 32640.0 * 32640.0);
    return r;
}

// The six bytes 0, 0, 0, 255, 255, 255 in bit mode: 24 zeros then 24 ones,
// 23 neighbouring pairs of ones; one point, inside.
inline Accumulators six_bytes_bit_accumulators() {
    Accumulators acc;
    acc.total_samples = 48;
    acc.counts[0] = 24;
    acc.counts[1] = 24;
    acc.sum = 24;
    acc.sum_squares = 24;
    acc.sum_products = 23;
    acc.mc_points = 1;
    acc.mc_inside = 1;
    return acc;
}

inline Results six_bytes_bit_results() {
    Results r;
    r.entropy = 1.0;
    r.chi_square = 0.0;
    r.chi_square_probability = 1.0;
    r.mean = 0.5;
    r.monte_carlo_pi = 4.0;
    r.serial_correlation = (48.0 * 23.0 - 24.0 * 24.0) / (48.0 * 24.0 - 24.0 * 24.0);
    return r;
}

}  // namespace rngscan::testing_support
