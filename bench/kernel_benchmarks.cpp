#include "bench_support.h"
#include "benchmark_sets.h"
#include "scan/kernels/bit_samples.h"
#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/byte_samples.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/serial_bytes.h"

namespace rngscan::bench {
namespace {

using Kernel = void (*)(Accumulators&, const std::uint8_t*, std::uint64_t);

struct KernelCase {
    const char* name;
    Kernel kernel;
    bool bit_mode;  // the mode whose first sample the kernel continues from
};

constexpr KernelCase KERNELS[] = {
    {"count_byte_histogram", count_byte_histogram, false},
    {"scan_monte_carlo", scan_monte_carlo, false},
    {"scan_serial_bytes", scan_serial_bytes, false},
    {"scan_byte_samples", scan_byte_samples, false},
    {"scan_bits", scan_bits, true},
};

void time_kernel(benchmark::State& state, const BufferCase& buffer_case, const KernelCase& kernel) {
    const BufferView& buffer = shared_buffer(buffer_case);
    Accumulators acc = start_run(buffer.mapped, kernel.bit_mode);
    time_passes(state, buffer.length, [&] { kernel.kernel(acc, buffer.mapped, buffer.length); });
    benchmark::DoNotOptimize(acc);
}

}  // namespace

void register_kernel_benchmarks(const BufferCase& buffer_case) {
    for (const KernelCase& kernel : KERNELS) {
        benchmark::RegisterBenchmark((std::string(kernel.name) + "/" + buffer_case.name).c_str(),
                                     [buffer_case, kernel](benchmark::State& state) {
                                         time_kernel(state, buffer_case, kernel);
                                     });
    }
}

}  // namespace rngscan::bench
