// The GF(2) ranks of square bit matrices from the input's first bytes: bits
// that are linear combinations of others (a linear generator's output, or a
// short repeating pattern).
#pragma once

#include "core/test_counts.h"
#include "stats/randomness_tests.h"

namespace rngscan {

// "rank-128" or "rank-1024" for `size` RANK_SMALL_SIZE or RANK_LARGE_SIZE:
// the matrices from the input's start whose ranks the counts hold, up to
// RANK_SMALL_MATRICES or RANK_LARGE_MATRICES. The score is the
// sum of their deficiencies (size - rank), the p-value its exact upper tail
// for random matrices. Judged from one matrix on.
TestOutcome rank_test(const TestCounts& counts, int size);

}  // namespace rngscan
