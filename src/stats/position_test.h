// The byte counts at each offset modulo a period against equal expectations:
// a source whose bytes depend on their place in a word or record.
#pragma once

#include "core/test_counts.h"
#include "stats/randomness_tests.h"

namespace rngscan {

// "positions-2", "positions-4" or "positions-8" for `period`
// 2, 4 or 8 (a divisor of POSITION_PERIOD). Each residue's 256 counts
// give a two-sided chi-square p-value on 255 degrees of freedom; the test's
// p-value is the Sidak combination of the smallest, exact because the
// residues' bytes are disjoint, and its score that residue's chi-square.
// Judged when every residue has 5 * 256 bytes.
TestOutcome position_test(const TestCounts& counts, int period);

}  // namespace rngscan
