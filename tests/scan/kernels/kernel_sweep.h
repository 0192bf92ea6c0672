// Sweeps that hold a kernel against the plain per-sample reference: every
// length up to 300 and a spread beyond, every start offset within 32 bytes,
// every content kind, every entering Monte Carlo fill, buffers split into two
// and three calls, and buffers flush against an unreadable page.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "core/accumulators.h"
#include "scan/kernels/kernel_set.h"

namespace rngscan {

// Test names and messages show a set by its name.
inline void PrintTo(const KernelSet* set, std::ostream* os) {
    *os << set->name;
}

}  // namespace rngscan

namespace rngscan::testing_support {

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

// Kernel test suites derive from this, so that every test runs once on each
// kernel set this processor can run; the test names end in the set's name.
class EveryKernelSet : public ::testing::TestWithParam<const KernelSet*> {
  protected:
    const KernelSet& kernels() const { return *GetParam(); }
};

// Every set this processor runs, and where it runs the AVX2 set but not the
// AVX-512 one, that set compiled over an emulation of its instructions (when
// the test build has one), fastest first.
std::span<const KernelSet* const> kernel_sets_under_test();

inline auto every_runnable_set() {
    const auto sets = kernel_sets_under_test();
    return ::testing::ValuesIn(sets.begin(), sets.end());
}

inline std::string kernel_set_name(const ::testing::TestParamInfo<const KernelSet*>& info) {
    return info.param->name;
}

}  // namespace rngscan::testing_support
