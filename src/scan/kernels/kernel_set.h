// The implementations of the scan kernels, and the choice between them. Every
// implementation leaves the accumulators exactly as the per-sample rules do,
// so the choice changes nothing but the speed.
#pragma once

#include <cstdint>
#include <span>

#include "core/accumulators.h"

namespace rngscan {

using KernelFn = void (*)(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

struct KernelSet {
    const char* name;  // "avx2" or "portable"
    KernelFn scan_monte_carlo;
    KernelFn count_byte_histogram;
    KernelFn scan_serial_bytes;
    KernelFn scan_byte_samples;
    KernelFn scan_bits;
};

// The sets built into the program that this processor can run, fastest first;
// the portable set, last, runs everywhere.
std::span<const KernelSet* const> runnable_kernel_sets();

// The fastest runnable set, chosen on first use and kept for the run.
const KernelSet& chosen_kernels();

}  // namespace rngscan
