// What the scan benchmarks share: starting a run as the scan paths do, the
// stream-shaped walk over a buffer, and the timed loop itself.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "core/accumulators.h"
#include "scan/scan_plan.h"

namespace rngscan::bench {

// Fresh totals, then the byte just before the buffer as the first input byte,
// so that last_sample and the pending Monte Carlo group hold real values when
// the kernels take over. Done once before a timed loop: the totals then keep
// growing, which costs the kernels nothing.
inline Accumulators start_run(const std::uint8_t* data, bool bit_mode) {
    Accumulators acc{};
    add_first_sample(acc, data[-1], bit_mode);
    return acc;
}

// Hands the buffer to `scan` in consecutive blocks of STREAM_BLOCK_SIZE bytes,
// as the sequential feeder does, so every per-call cost is paid once per block.
template <typename Scan>
void scan_in_stream_blocks(const std::uint8_t* data, std::uint64_t length, Scan scan) {
    for (std::uint64_t offset = 0; offset < length; offset += STREAM_BLOCK_SIZE) {
        scan(data + offset, std::min<std::uint64_t>(STREAM_BLOCK_SIZE, length - offset));
    }
}

// Runs `pass` (one pass over `length` bytes) once per iteration and reports
// the bytes per second.
template <typename Pass>
void time_passes(benchmark::State& state, std::uint64_t length, Pass pass) {
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

}  // namespace rngscan::bench
