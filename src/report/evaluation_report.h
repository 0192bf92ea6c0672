// Writes the tests, the min-entropy figure and the verdict after the report,
// as a text section or as CSV records 6 (header), 7 (one per test) and 8 (the
// verdict), on standard output.
#pragma once

#include "report/report_format.h"
#include "stats/verdict.h"

namespace rngscan {

void print_evaluation(const Evaluation& evaluation, const ReportFormat& options);

}  // namespace rngscan
