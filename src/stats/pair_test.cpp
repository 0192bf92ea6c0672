/*
 * Reduces the pair table to an exact total and sum of squares, from which the shared equal-cells
 * formula gives the chi-square. The same total then decides whether the p-value is kept.
 */
#include "stats/pair_test.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "stats/outcome_parts.h"
#include "stats/p_values.h"

namespace rngscan {

namespace {

using namespace outcome_parts;

constexpr double DEGREES = PAIR_CELLS - 1;
constexpr std::uint64_t MIN_PAIRS = 5 * std::uint64_t{PAIR_CELLS};

}  // namespace

TestOutcome pair_test(const TestCounts& counts) {
    const std::vector<std::uint64_t>& cells = counts.pairs;
    CellSquares sums;
    for (const std::uint64_t count : cells) {
        sums.add(count);
    }
    // A table without cells gives NaN here, one holding only zeros gets it from
    // equal_cells_chi_square; both stay unjudged.
    const double chi_square = cells.empty() ? std::numeric_limits<double>::quiet_NaN()
                                            : equal_cells_chi_square(sums, PAIR_CELLS);
    TestOutcome test =
        unjudged("pairs", chi_square, DEGREES, chi_square, ScoreKind::chi_square, false);
    judge(test, sums.total >= MIN_PAIRS, chi_square_two_sided(chi_square, DEGREES));
    return test;
}

}  // namespace rngscan
