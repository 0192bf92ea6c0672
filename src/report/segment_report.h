// The segment map of -s: one line per segment, each with the statistics of
// that segment alone, in the form of the report (text, CSV or JSON). A map of
// a large input has millions of lines, so a line costs far less than printf.
#pragma once

#include <cstdint>
#include <string>

#include "report/report_format.h"
#include "stats/statistics.h"

namespace rngscan {

// The line(s) above the segments: the text header line, CSV record 4, nothing for JSON.
std::string segment_header(const ReportFormat& options);

// One segment's line, newline included, appended to `out`. `results` has
// chi_square_probability filled. `offset` and `length` are in bytes, in bit
// mode too.
void append_segment_record(std::string& out, std::uint64_t offset, std::uint64_t length,
                           const Results& results, const ReportFormat& options);

}  // namespace rngscan
