// Writes the text report or the CSV records on standard output.
#pragma once

#include "core/accumulators.h"
#include "report/report_format.h"
#include "stats/statistics.h"

namespace rngscan {

// `csv_header`: whether the CSV records begin with the header record (an
// earlier report may have written it).
void print_report(const Results& results, const Accumulators& acc, const ReportFormat& options,
                  bool csv_header = true);

}  // namespace rngscan
