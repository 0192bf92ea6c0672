// What the reports are to show, and in which form: the part of a run's
// settings that the writers read.
#pragma once

#include <cstdint>

namespace rngscan {

struct ReportFormat {
    bool bit_mode = false;               // every bit is a sample
    bool show_histogram = false;         // the value histogram
    bool csv_output = false;             // CSV records instead of prose
    bool json_output = false;            // one JSON object instead of prose
    bool evaluate = false;               // the tests and the verdict after the report
    std::uint64_t segment_size = 0;      // the segment map's bytes per segment; 0 for none
    bool doublings = false;              // a report at every doubling of the bytes read
    const char* picture_path = nullptr;  // where the picture goes; null for none
};

}  // namespace rngscan
