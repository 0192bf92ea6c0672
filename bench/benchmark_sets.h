// Each benchmark file registers its benchmarks for one buffer case; the names
// read "<what>/<size>/<contents>[/<mode>]".
#pragma once

#include "buffers.h"

namespace rngscan::bench {

// read_baseline and plain_histogram: what the kernels are measured against.
void register_baselines(const BufferCase& buffer_case);

// Every kernel on its own.
void register_kernel_benchmarks(const BufferCase& buffer_case);

// scan_buffer, on a mapped-like buffer and in stream blocks, in both modes;
// on the large buffers also over a range of piece lengths.
void register_scan_benchmarks(const BufferCase& buffer_case);

// The stream and mapped scans over a cached file of the large random buffer's
// bytes, over a range of block and window lengths.
void register_file_benchmarks(const BufferCase& buffer_case);

// One segment map line per iteration, CSV and text each beside the same line
// from snprintf, and JSON; on no buffer.
void register_segment_report_benchmarks();

// One segment's statistics, chi-square probability and both together, at 1 KiB
// and 64 KiB in both modes: compute_statistics and the loop-built series
// against SegmentStatistics and the tabled series. Registered once, not per buffer.
void register_statistics_benchmarks();

}  // namespace rngscan::bench
