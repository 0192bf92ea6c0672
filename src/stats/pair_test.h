// The counts of byte pairs against equal expectations: a byte that depends on
// the one before it.
#pragma once

#include "core/test_counts.h"
#include "stats/randomness_tests.h"

namespace rngscan {

// "pairs": the chi-square of the PAIR_CELLS cells of counts.pairs on 65535
// degrees of freedom, two-sided. Judged from five pairs expected per cell on.
TestOutcome pair_test(const TestCounts& counts);

}  // namespace rngscan
