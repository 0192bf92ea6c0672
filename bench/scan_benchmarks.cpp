#include <string>

#include "bench_support.h"
#include "benchmark_sets.h"
#include "scan/scan_buffer.h"

namespace rngscan::bench {
namespace {

// The whole kernel sequence on one mapped-like buffer: what a file that fits
// in one chunk costs.
void time_mapped_scan(benchmark::State& state, const BufferCase& buffer_case, bool bit_mode) {
    const BufferView& buffer = shared_buffer(buffer_case);
    Accumulators acc = start_run(buffer.mapped, bit_mode);
    time_passes(state, buffer.length,
                [&] { scan_buffer(acc, buffer.mapped, buffer.length, bit_mode); });
    benchmark::DoNotOptimize(acc);
}

// The same with a given piece length: which one keeps the bytes in cache
// from the first kernel to the last at the least per-piece cost.
void time_pieces(benchmark::State& state, const BufferCase& buffer_case, bool bit_mode,
                 std::uint64_t piece_size) {
    const BufferView& buffer = shared_buffer(buffer_case);
    Accumulators acc = start_run(buffer.mapped, bit_mode);
    time_passes(state, buffer.length,
                [&] { scan_buffer(acc, buffer.mapped, buffer.length, bit_mode, piece_size); });
    benchmark::DoNotOptimize(acc);
}

// The same sequence in aligned blocks, as standard input is read: every
// per-call cost is paid once per block.
void time_stream_scan(benchmark::State& state, const BufferCase& buffer_case, bool bit_mode) {
    const BufferView& buffer = shared_buffer(buffer_case);
    Accumulators acc = start_run(buffer.aligned, bit_mode);
    time_passes(state, buffer.length, [&] {
        scan_in_stream_blocks(buffer.aligned, buffer.length,
                              [&](const std::uint8_t* block, std::uint64_t length) {
                                  scan_buffer(acc, block, length, bit_mode);
                              });
    });
    benchmark::DoNotOptimize(acc);
}

std::string mode_suffix(bool bit_mode) {
    return bit_mode ? "/bit" : "/byte";
}

}  // namespace

void register_scan_benchmarks(const BufferCase& buffer_case) {
    for (const bool bit_mode : {false, true}) {
        benchmark::RegisterBenchmark(
            ("scan_buffer/" + buffer_case.name + mode_suffix(bit_mode)).c_str(),
            [buffer_case, bit_mode](benchmark::State& state) {
                time_mapped_scan(state, buffer_case, bit_mode);
            });
    }
    for (const bool bit_mode : {false, true}) {
        benchmark::RegisterBenchmark(
            ("scan_buffer_stream/" + buffer_case.name + mode_suffix(bit_mode)).c_str(),
            [buffer_case, bit_mode](benchmark::State& state) {
                time_stream_scan(state, buffer_case, bit_mode);
            });
    }
    // Piece lengths only matter for buffers larger than the caches.
    if (buffer_case.length < (std::uint64_t{64} << 20) ||
        buffer_case.contents != Contents::random) {
        return;
    }
    for (const bool bit_mode : {false, true}) {
        for (const std::uint64_t kib : {16, 32, 64, 128, 256, 512, 1024, 4096, 0}) {
            const std::uint64_t piece = kib == 0 ? buffer_case.length : kib << 10;
            const std::string piece_name = kib == 0 ? "whole" : std::to_string(kib) + "KiB";
            benchmark::RegisterBenchmark(("scan_buffer_pieces/" + buffer_case.name +
                                          mode_suffix(bit_mode) + "/" + piece_name)
                                             .c_str(),
                                         [buffer_case, bit_mode, piece](benchmark::State& state) {
                                             time_pieces(state, buffer_case, bit_mode, piece);
                                         });
        }
    }
}

}  // namespace rngscan::bench
