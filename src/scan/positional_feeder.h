// A regular file scanned in ranges: each free worker takes the next range,
// reads it with pread (waiting, as for a stream, when the file system has
// nothing yet) and scans it, and the ranges are put back together in
// input order, exactly. A slow core holds no share of its own back.
#pragma once

#include "core/accumulators.h"
#include "core/scan_control.h"
#include "scan/scan_plan.h"
#include "scan/scan_sink.h"

namespace rngscan {

// Feeds the plan's bytes of descriptor `fd` to `acc` (fresh) on the plan's
// threads. A stop request ends the input after the ranges being scanned.
// Returns false when the input could not be read to its end (a read failed,
// or the file ended early); every thread has stopped by then, and
// `read_error` holds the errno of the failed read (0 for an early end).
bool feed_positional(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control,
                     Accumulators& acc, int& read_error);

}  // namespace rngscan
