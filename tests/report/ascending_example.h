// The bytes 0 to 255 once each, ascending: the accumulators and results that
// the text, CSV and JSON report tests print.
#pragma once

#include "scan/accumulators.h"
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

}  // namespace rngscan::testing_support
