// What the tests share: an outcome that starts unjudged and gets its p-value
// only when the test has its data, and the chi-square of counts against
// equal expectations, exact but for its last roundings.
#pragma once

#include <cstdint>

#include "stats/randomness_tests.h"

namespace rngscan::outcome_parts {

inline constexpr const char* NOT_ENOUGH_DATA = "not enough data";

// `name`'s outcome, not judged (p-value NaN, reason NOT_ENOUGH_DATA).
TestOutcome unjudged(const char* name, double statistic, double expected, double score,
                     ScoreKind kind, bool upper_tail);

// Gives `test` its p-value when there is enough data; a NaN p-value leaves it unjudged.
void judge(TestOutcome& test, bool enough_data, double p_value);

// The total and the sum of squares of a table's counts, both exact: the
// squares sum to at most total^2 < 2^128.
struct CellSquares {
    std::uint64_t total = 0;
    unsigned __int128 squares = 0;

    void add(std::uint64_t count) {
        total += count;
        squares += static_cast<unsigned __int128>(count) * count;
    }
};

// sum (count - total / cells)^2 / (total / cells) over `cells` cells; NaN for no counts.
double equal_cells_chi_square(const CellSquares& sums, int cells);

}  // namespace rngscan::outcome_parts
