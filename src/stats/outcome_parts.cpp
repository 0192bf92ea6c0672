#include "stats/outcome_parts.h"

#include <cmath>
#include <limits>

namespace rngscan::outcome_parts {

TestOutcome unjudged(const char* name, double statistic, double expected, double score,
                     ScoreKind kind, bool upper_tail) {
    return TestOutcome{
        name,  statistic,       expected,  score, kind, std::numeric_limits<double>::quiet_NaN(),
        false, NOT_ENOUGH_DATA, upper_tail};
}

void judge(TestOutcome& test, bool enough_data, double p_value) {
    if (!enough_data || std::isnan(p_value)) {
        return;
    }
    test.p_value = p_value;
    test.judged = true;
    test.reason = nullptr;
}

// The chi-square is cells * squares / n - n. Summing (count - e)^2 / e cell
// by cell would round 65536 times; here squares = q n + r splits it into the
// exact integer cells * q - n (above -cells, by Cauchy-Schwarz) and the
// fraction cells * r / n < cells, so only that fraction and the final sum
// round. Nothing overflows: q <= n < 2^64 and cells * q < 2^80.
double equal_cells_chi_square(const CellSquares& sums, int cells) {
    if (sums.total == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const unsigned __int128 n = sums.total;
    const unsigned __int128 quotient = sums.squares / n;
    const unsigned __int128 remainder = sums.squares % n;
    const unsigned __int128 scale = static_cast<unsigned>(cells);
    const __int128 whole = static_cast<__int128>(scale * quotient) - static_cast<__int128>(n);
    const double fraction =
        static_cast<double>(scale * remainder) / static_cast<double>(sums.total);
    return std::fmax(0.0, static_cast<double>(whole) + fraction);
}

}  // namespace rngscan::outcome_parts
