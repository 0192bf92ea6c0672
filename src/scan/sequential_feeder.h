// A stream (a pipe, a socket, a terminal, a pseudo-file) scanned as it is
// read: this thread reads blocks, scanning the first ones itself, and then
// hands them to workers, which scan them while it reads on.
#pragma once

#include <cstdint>

#include "core/accumulators.h"
#include "core/scan_control.h"
#include "scan/scan_plan.h"
#include "scan/scan_sink.h"

namespace rngscan {

// Blocks in flight per worker: one being scanned and one read ahead.
constexpr unsigned BLOCKS_PER_WORKER = 2;

// Reads descriptor `fd` to its end and feeds every byte to `acc` (fresh) on
// the plan's threads (with one, the reader scans every block itself). A stop
// request ends the input where the reader stands; a report request is served
// as soon as the bytes read are scanned, even while the stream stalls.
// Returns false when a read fails; every thread has stopped by then, the
// descriptor is left open, and `read_error` holds the read's errno.
bool feed_sequential(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control,
                     Accumulators& acc, int& read_error);

}  // namespace rngscan
