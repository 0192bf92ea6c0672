#include "report/report.h"

namespace rngscan {

void print_report(const Results&, const Accumulators&, const RunOptions&) {}  // TODO

}  // namespace rngscan
