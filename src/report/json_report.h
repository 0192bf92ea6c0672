// The report as one JSON object on one line (the -j form), described by
// schema/rngscan-report.schema.json.
#pragma once

#include <string>

#include "core/accumulators.h"
#include "report/report_format.h"
#include "stats/statistics.h"
#include "stats/verdict.h"

namespace rngscan {

// The "schema" member: raised whenever a member changes meaning or type.
constexpr int JSON_REPORT_SCHEMA = 1;

// The report line, newline included. `input_name` is the operand that named
// the input, null for standard input; `evaluation` is the -e part, null
// without -e.
std::string json_report(const Results& results, const Accumulators& acc,
                        const ReportFormat& options, const char* input_name,
                        const Evaluation* evaluation = nullptr);

// Writes json_report(...) on standard output.
void print_json_report(const Results& results, const Accumulators& acc, const ReportFormat& options,
                       const char* input_name, const Evaluation* evaluation);

}  // namespace rngscan
