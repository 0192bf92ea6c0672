// The gaps between bytes below GAP_LIMIT against their geometric law: bytes
// that cluster or keep their distance.
#pragma once

#include "core/test_counts.h"
#include "stats/randomness_tests.h"

namespace rngscan {

// "gap": the chi-square of counts.gaps on GAP_CELLS - 1 degrees of freedom,
// upper tail. A gap of k bytes has probability p q^k, p = GAP_LIMIT / 256,
// q = 1 - p, and the last cell (GAP_CELLS - 1 bytes or more) q^(GAP_CELLS - 1).
// Judged when every cell expects five gaps.
TestOutcome gap_test(const TestCounts& counts);

}  // namespace rngscan
