/*
 * Tests whether byte values are evenly spread at each position modulo a period. The finer table of
 * positions is folded down to the period, each residue gets its own two-sided chi-square, and the
 * worst one is reported with its p-value corrected for having been picked among several.
 */
#include "stats/position_test.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/outcome_parts.h"
#include "stats/p_values.h"

namespace rngscan {

namespace {

using namespace outcome_parts;

constexpr int VALUES = 256;
constexpr double DEGREES = VALUES - 1;
// 1280 bytes, five expected per value; one residue below this leaves the whole test unjudged.
constexpr std::uint64_t MIN_BYTES_PER_RESIDUE = 5 * VALUES;

const char* name_of(int period) {
    switch (period) {
        case 2:
            return "positions-2";
        case 4:
            return "positions-4";
        case 8:
            return "positions-8";
        default:
            return "positions";
    }
}

}  // namespace

TestOutcome position_test(const TestCounts& counts, int period) {
    double worst_chi_square = std::numeric_limits<double>::quiet_NaN();
    double worst_p = std::numeric_limits<double>::quiet_NaN();
    bool enough_data = true;
    for (int residue = 0; residue < period; ++residue) {
        CellSquares sums;
        for (int value = 0; value < VALUES; ++value) {
            std::uint64_t count = 0;
            // For period 2, residue 1 gathers offsets 1, 3, 5 and so on below POSITION_PERIOD.
            for (int offset = residue; offset < POSITION_PERIOD; offset += period) {
                count += counts.positions[offset][value];
            }
            sums.add(count);
        }
        enough_data = enough_data && sums.total >= MIN_BYTES_PER_RESIDUE;
        const double chi_square = equal_cells_chi_square(sums, VALUES);
        const double p = chi_square_two_sided(chi_square, DEGREES);
        // Residue 0 has to be taken unconditionally, since no p compares below the initial NaN.
        if (residue == 0 || p < worst_p) {
            worst_p = p;
            worst_chi_square = chi_square;
        }
    }
    TestOutcome test = unjudged(name_of(period), worst_chi_square, DEGREES, worst_chi_square,
                                ScoreKind::chi_square, false);
    // 1 - (1 - p)^period without the cancellation of 1 - p near 1 or of the
    // result near 0; p = 1 gives log1p(-1) = -inf and so 1.
    const double combined = -std::expm1(period * std::log1p(-worst_p));
    // For example, a worst p of 0.01 among 4 residues becomes about 0.039.
    judge(test, enough_data, combined);
    return test;
}

}  // namespace rngscan
