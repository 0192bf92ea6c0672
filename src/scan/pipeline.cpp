#include "scan/pipeline.h"

#include "scan/positional_feeder.h"
#include "scan/sequential_feeder.h"

namespace rngscan {

bool run_scan(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control,
              Accumulators& acc) {
    if (plan.feeder == Feeder::positional) {
        return feed_positional(fd, plan, sink, control, acc);
    }
    return feed_sequential(fd, plan, sink, control, acc);
}

}  // namespace rngscan
