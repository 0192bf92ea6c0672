/*
 * Times single kernels apart from the full scan by registering one benchmark for each pairing of a
 * runnable kernel set with an entry of the kernel table. Registration only stores a closure; the
 * buffer is fetched and the kernel looked up when the benchmark runs.
 */
#include "bench_support.h"
#include "benchmark_sets.h"
#include "scan/kernels/kernel_set.h"

namespace rngscan::bench {
namespace {

struct KernelCase {
    const char* name;
    KernelFn KernelSet::*kernel;
    bool bit_mode;  // the mode whose first sample the kernel continues from
};

constexpr KernelCase KERNELS[] = {
    {"count_byte_histogram", &KernelSet::count_byte_histogram, false},
    {"scan_monte_carlo", &KernelSet::scan_monte_carlo, false},
    {"scan_serial_bytes", &KernelSet::scan_serial_bytes, false},
    {"scan_byte_samples", &KernelSet::scan_byte_samples, false},
    {"scan_bits", &KernelSet::scan_bits, true},
};

void time_kernel(benchmark::State& state, const BufferCase& buffer_case, const KernelCase& kernel,
                 const KernelSet& set) {
    const BufferView& buffer = shared_buffer(buffer_case);
    Accumulators acc = start_run(buffer.mapped, kernel.bit_mode);
    // The member pointer names a slot, not a function, so one table entry serves every set;
    // resolving it here keeps the lookup out of the timed loop.
    const KernelFn run = set.*kernel.kernel;
    time_passes(state, buffer.length, [&] { run(acc, buffer.mapped, buffer.length); });
    benchmark::DoNotOptimize(acc);
}

}  // namespace

// Every kernel of every set this processor runs, named kernel/buffer/set.
void register_kernel_benchmarks(const BufferCase& buffer_case) {
    for (const KernelSet* set : runnable_kernel_sets()) {
        for (const KernelCase& kernel : KERNELS) {
            // The set name must stay last: the reporter pairs portable with AVX2 results by that
            // ending.
            const std::string name =
                std::string(kernel.name) + "/" + buffer_case.name + "/" + set->name;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [buffer_case, kernel, set](benchmark::State& state) {
                                             time_kernel(state, buffer_case, kernel, *set);
                                         });
        }
    }
}

}  // namespace rngscan::bench
