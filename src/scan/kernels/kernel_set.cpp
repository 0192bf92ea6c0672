/*
 * Gathers each implementation's kernels into a constant table of function pointers, lists the
 * tables this processor can run, and takes the first entry as the choice.
 */
#include "scan/kernels/kernel_set.h"

#include <vector>

#include "scan/kernels/bit_samples.h"
#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/byte_samples.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/serial_bytes.h"

#if RNGSCAN_AVX2_KERNELS
#include "scan/kernels/cpu_features.h"
#endif

namespace rngscan {

namespace {

// Entries follow KernelSet's field order; the five pointers share one type, so a swapped pair
// would still compile.
constexpr KernelSet PORTABLE_KERNELS{"portable",
                                     portable::scan_monte_carlo,
                                     portable::count_byte_histogram,
                                     portable::scan_serial_bytes,
                                     portable::scan_byte_samples,
                                     portable::scan_bits};

#if RNGSCAN_AVX2_KERNELS
constexpr KernelSet AVX2_KERNELS{"avx2",
                                 avx2::scan_monte_carlo,
                                 avx2::count_byte_histogram,
                                 avx2::scan_serial_bytes,
                                 avx2::scan_byte_samples,
                                 avx2::scan_bits};
#endif

std::vector<const KernelSet*> find_runnable_sets() {
    std::vector<const KernelSet*> sets;
#if RNGSCAN_AVX2_KERNELS
    // Goes in first because chosen_kernels takes the front.
    if (runs_avx2_kernels(detect_cpu_features())) {
        sets.push_back(&AVX2_KERNELS);
    }
#endif
    // Added unconditionally, so the list is never empty and front() is valid.
    sets.push_back(&PORTABLE_KERNELS);
    return sets;
}

}  // namespace

std::span<const KernelSet* const> runnable_kernel_sets() {
    // Static, since the returned span points into this vector's storage; initialization runs once,
    // even with concurrent first callers.
    static const std::vector<const KernelSet*> sets = find_runnable_sets();
    return sets;
}

const KernelSet& chosen_kernels() {
    static const KernelSet& chosen = *runnable_kernel_sets().front();
    return chosen;
}

}  // namespace rngscan
