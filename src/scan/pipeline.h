// The one scan of an input: its bytes handed out by the plan's feeder, each
// piece scanned on a worker, the pieces put back together in input order into
// the totals of a one-pass scan, and what is found along the way pushed to a
// sink.
#pragma once

#include "core/accumulators.h"
#include "core/scan_control.h"
#include "scan/scan_plan.h"
#include "scan/scan_sink.h"

namespace rngscan {

// Scans the input on descriptor `fd` (as plan_scan planned it) into `acc`
// (fresh). Leaves the descriptor open, a regular file standing at its end.
// A stop request in `control` ends the input early without a failure, a
// report request reaches the sink as a prefix. Returns false when the input
// could not be read to its end; `read_error`, when given, then holds the
// errno of the read that failed (0 when none did: the file ended early).
bool run_scan(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control, Accumulators& acc,
              int* read_error = nullptr);

}  // namespace rngscan
