// The report of a whole input from the joined state of its parts, written
// as one pass over that input writes it.
#pragma once

#include <optional>

#include "core/part_state.h"
#include "report/report_format.h"
#include "stats/verdict.h"

namespace rngscan {

// Writes the report of `whole` (a state of offset 0; with -e, holding its
// test counts) in the form `format` asks for, named by the state's input
// name. With -e, returns the verdict.
std::optional<Verdict> write_merged_report(const ReportFormat& format, const PartState& whole);

}  // namespace rngscan
