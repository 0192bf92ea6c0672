// The implementations of the kernels, and the choice between them. Every
// implementation leaves the accumulators, the test counts and the statistics
// exactly as the per-sample rules do, so the choice changes nothing but the
// speed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/accumulators.h"
#include "scan/test_count_blocks.h"
#include "stats/statistics_kernels.h"

namespace rngscan {

using KernelFn = void (*)(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

// One target's kernels, all built for one instruction set.
struct KernelSet {
    const char* name;  // "avx512", "avx2" or "portable"
    // Cuts the buffer into 6-byte Monte Carlo points, carrying a partial
    // group in acc.mc_group / mc_fill from one call to the next, and counts
    // those with x² + y² at most (2^24 - 1)^2 in exact integers.
    KernelFn scan_monte_carlo;
    // Adds the occurrences of every byte value to acc.counts, and their share
    // of acc.sum and acc.sum_squares.
    KernelFn count_byte_histogram;
    // Adds the products of neighbouring byte samples to acc.sum_products,
    // the first with acc.last_sample, and leaves the last byte there.
    KernelFn scan_serial_bytes;
    // Byte mode's whole work: the three above in one pass.
    KernelFn scan_byte_samples;
    // Bit mode's work (bit 0 of each byte first): the one bits to counts[1],
    // sum and sum_squares, the products of neighbouring bits (the first with
    // last_sample) to sum_products; bit 7 of the last byte to last_sample.
    KernelFn scan_bits;
    // The tabled passes of SegmentStatistics.
    StatisticsKernels statistics;
    // The order tests' per-block counting (test_counts.h).
    TestCountBlocks count_test_blocks;
};

// The environment variable that forces one set by its name.
constexpr const char* KERNELS_VARIABLE = "RNGSCAN_KERNELS";

// The sets built into the program, fastest first; the portable set, last,
// runs everywhere.
std::span<const KernelSet* const> built_kernel_sets();

// Those of them that this processor and operating system can run, in the same
// order.
std::span<const KernelSet* const> runnable_kernel_sets();

// The runnable set of that name; nullptr when no set has it or this processor
// cannot run it.
const KernelSet* runnable_kernel_set(std::string_view name);

// The set a run uses when RNGSCAN_KERNELS holds `value` (nullptr when it is
// not set), among `runnable` (fastest first): the one it names when that one
// is runnable, else the fastest.
const KernelSet& select_kernel_set(std::span<const KernelSet* const> runnable, const char* value);

// select_kernel_set over this processor's sets and the environment, chosen
// on first use and kept for the run.
const KernelSet& chosen_kernels();

// Why RNGSCAN_KERNELS = `value` cannot be honoured, or nothing when it can (or
// when `value` is nullptr, the variable not set): "RNGSCAN_KERNELS must be
// one of: avx512, avx2, portable." for a name this build has no set of, and
// "RNGSCAN_KERNELS=avx512: this processor cannot run it." for one it cannot
// run. The command line checks it before reading anything, and ends the run
// with the message on standard error and status 2.
std::optional<std::string> kernel_choice_error(const char* value);

}  // namespace rngscan
