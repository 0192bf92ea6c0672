// Scans run through the pipeline with plans set by hand: ranges of a file or
// blocks of a stream of any size, on any number of threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/accumulators.h"
#include "core/scan_control.h"
#include "scan/pipeline.h"
#include "scan/scan_plan.h"
#include "scan/scan_sink.h"

namespace rngscan {

// The plan for the `size` bytes of a file from `offset` on, in ranges of
// `range_size`.
inline ScanPlan ranges_plan(std::uint64_t offset, std::uint64_t size, bool bit_mode,
                            unsigned threads, std::uint64_t range_size) {
    ScanPlan plan;
    plan.feeder = Feeder::positional;
    plan.bit_mode = bit_mode;
    plan.threads = threads;
    plan.offset = offset;
    plan.size = size;
    plan.range_size = range_size;
    return plan;
}

inline bool run_plan(int fd, const ScanPlan& plan, ScanSink& sink, Accumulators& acc) {
    ScanControl control;
    return run_scan(fd, plan, sink, control, acc);
}

inline bool scan_file_ranges(int fd, std::uint64_t offset, std::uint64_t size, Accumulators& acc,
                             bool bit_mode, unsigned threads, std::uint64_t range_size,
                             ScanSink& sink) {
    return run_plan(fd, ranges_plan(offset, size, bit_mode, threads, range_size), sink, acc);
}

inline bool scan_file_ranges(int fd, std::uint64_t offset, std::uint64_t size, Accumulators& acc,
                             bool bit_mode, unsigned threads, std::uint64_t range_size) {
    ScanSink sink;
    return scan_file_ranges(fd, offset, size, acc, bit_mode, threads, range_size, sink);
}

// The stream on `fd` read in blocks of `block_size`, the workers started
// once `alone_bytes` are read.
inline bool scan_stream_blocks(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                               std::size_t block_size, std::uint64_t alone_bytes, ScanSink& sink) {
    ScanPlan plan;
    plan.feeder = Feeder::sequential;
    plan.bit_mode = bit_mode;
    plan.threads = threads;
    plan.block_size = block_size;
    plan.alone_bytes = alone_bytes;
    return run_plan(fd, plan, sink, acc);
}

inline bool scan_stream_blocks(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                               std::size_t block_size = STREAM_BLOCK_SIZE,
                               std::uint64_t alone_bytes = ALONE_BYTES) {
    ScanSink sink;
    return scan_stream_blocks(fd, acc, bit_mode, threads, block_size, alone_bytes, sink);
}

}  // namespace rngscan
