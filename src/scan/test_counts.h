// Gathering the test counts of -e in the same pass as the accumulators,
// piece by piece; the pieces' counts add up exactly when they are appended in
// input order, wherever the pieces were cut.
#pragma once

#include <cstdint>

#include "core/test_counts.h"

namespace rngscan {

struct KernelSet;
const KernelSet& chosen_kernels();

// Empties `counts` for bytes from `begin` on, keeping its tables' storage.
void reset_test_counts(TestCounts& counts, std::uint64_t begin, bool bit_mode);

// Counts the `length` bytes at `data`, the input's bytes right after those
// already counted, with the per-block kernel of `kernels`. The thread holds
// part of the counts back (narrow tables, that stay in its cache) until
// settle_test_counts, or until it gathers for other counts.
void gather_test_counts(TestCounts& counts, const std::uint8_t* data, std::uint64_t length,
                        bool bit_mode, const KernelSet& kernels = chosen_kernels());

// Adds what this thread holds back for `counts`: before they are read or
// appended, and before they go away.
void settle_test_counts(TestCounts& counts);

// Appends `part` (settled), the counts of the bytes right after those of
// `prefix`.
void append_test_counts(TestCounts& prefix, const TestCounts& part);

}  // namespace rngscan
