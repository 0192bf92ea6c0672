// The "statistics" and "undefined" members that the -j report line and the
// segment lines share.
#pragma once

#include <string>

#include "report/report_figures.h"
#include "stats/statistics.h"

namespace rngscan {

// Appends both members: every statistic, null where it is undefined, and the
// cause of each null. `empty` tells an input without samples, whose serial
// correlation is undefined for that reason, from one whose samples are all
// equal.
void append_json_statistics(std::string& out, const Results& results, const Mode& mode, bool empty);

}  // namespace rngscan
