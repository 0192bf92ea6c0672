// Writes the text report or the CSV records on standard output.
#pragma once

#include "cli/options.h"
#include "scan/accumulators.h"
#include "stats/statistics.h"

namespace rngscan {

void print_report(const Results& results, const Accumulators& acc, const RunOptions& options);

}  // namespace rngscan
