/*
 * Runs a planned scan through the positional or the sequential feeder and returns whether it got
 * through the input.
 */
#include "scan/pipeline.h"

#include "scan/positional_feeder.h"
#include "scan/sequential_feeder.h"

namespace rngscan {

bool run_scan(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control, Accumulators& acc,
              int* read_error) {
    int error = 0;
    const bool complete = plan.feeder == Feeder::positional
                              ? feed_positional(fd, plan, sink, control, acc, error)
                              : feed_sequential(fd, plan, sink, control, acc, error);
    // A complete scan gives 0, whatever the feeder left in error.
    if (read_error != nullptr) {
        *read_error = complete ? 0 : error;
    }
    return complete;
}

}  // namespace rngscan
