// Birthday spacings: points that repeat their distances more often than
// chance (a lattice, as from a linear congruential generator).
#pragma once

#include "core/test_counts.h"
#include "stats/randomness_tests.h"

namespace rngscan {

// "birthday": the duplicate spacings summed over counts.birthday_blocks
// blocks against Poisson(4 per block), upper tail. A block's count is close
// to Poisson with mean n^3 / (4 d) = 4 for its n = 4096 points among
// d = 2^32 values. Judged from 16 blocks on.
TestOutcome birthday_test(const TestCounts& counts);

}  // namespace rngscan
