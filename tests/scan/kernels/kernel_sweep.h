// Sweeps that hold a kernel against the plain per-sample reference: every
// length up to 300 and a spread beyond, every start offset within 32 bytes,
// every content kind, every entering Monte Carlo fill, buffers split into two
// and three calls, and buffers flush against an unreadable page.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan::testing_support {

using KernelFn = void (*)(Accumulators&, const std::uint8_t*, std::uint64_t);
using ReferenceFn = void (*)(Accumulators&, const std::uint8_t*, std::uint64_t);

struct KernelUnderTest {
    const char* name;
    KernelFn kernel;
    ReferenceFn reference;
    bool bit_mode;  // which mode's first sample starts the chains
};

// Each returns the first mismatch found (with the case that shows it), so a
// failing sweep prints one readable line instead of thousands.
::testing::AssertionResult matches_reference_over_lengths(const KernelUnderTest& k);
::testing::AssertionResult matches_reference_when_split(const KernelUnderTest& k);
::testing::AssertionResult stays_inside_guarded_buffers(const KernelUnderTest& k);

}  // namespace rngscan::testing_support
