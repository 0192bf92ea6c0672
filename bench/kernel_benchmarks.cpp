#include "bench_support.h"
#include "benchmark_sets.h"
#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/one_bits.h"
#include "scan/kernels/serial_bits.h"
#include "scan/kernels/serial_bytes.h"

namespace rngscan::bench {
namespace {

using Kernel = void (*)(const std::uint8_t*, std::uint64_t);

struct KernelCase {
    const char* name;
    Kernel kernel;
    bool bit_mode;       // the mode whose first sample the kernel continues from
    bool stream_blocks;  // called per stream block on aligned blocks, as the stream scan does
};

// The stream layouts only ever see blocks of up to 1024 bytes, so they are
// timed in that shape; every other kernel takes the whole buffer at once.
constexpr KernelCase KERNELS[] = {
    {"count_byte_histogram", count_byte_histogram, false, false},
    {"scan_monte_carlo", scan_monte_carlo, false, false},
    {"scan_serial_bytes", scan_serial_bytes, false, false},
    {"scan_serial_bytes_stream_1024", scan_serial_bytes_stream, false, true},
    {"count_one_bits", count_one_bits, true, false},
    {"scan_serial_bits", scan_serial_bits, true, false},
    {"scan_serial_bits_stream_1024", scan_serial_bits_stream, true, true},
    {"scan_bits", scan_bits, true, false},
};

void time_kernel(benchmark::State& state, const BufferCase& buffer_case, const KernelCase& kernel) {
    const BufferView& buffer = shared_buffer(buffer_case);
    const std::uint8_t* data = kernel.stream_blocks ? buffer.aligned : buffer.mapped;
    start_run(data, kernel.bit_mode);
    time_passes(state, buffer.length, [&] {
        if (kernel.stream_blocks) {
            scan_in_stream_blocks(data, buffer.length, kernel.kernel);
        } else {
            kernel.kernel(data, buffer.length);
        }
    });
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
