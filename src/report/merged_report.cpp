#include "report/merged_report.h"

#include <memory>

#include "report/along_report.h"
#include "report/final_report.h"

namespace rngscan {

std::optional<Verdict> write_merged_report(const ReportFormat& format, const PartState& whole) {
    const char* name = whole.input_name ? whole.input_name->c_str() : nullptr;
    // Nothing is written along the input: the sink holds only the whole
    // input's test counts, as the scan would have left them.
    const auto along = std::make_unique<AlongReport>(format, name, nullptr);
    if (TestCounts* tests = along->whole_test_counts(); tests != nullptr && whole.tests) {
        *tests = *whole.tests;
    }
    // The statistics complete the totals: a copy keeps the state as it is.
    const auto acc = std::make_unique<Accumulators>(whole.acc);
    return write_final_report(*along, *acc, name, false).verdict;
}

}  // namespace rngscan
