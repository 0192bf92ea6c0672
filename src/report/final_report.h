// The report of the whole input once the scan is over, in the chosen form,
// after what was written along the input; and the picture of -g.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/accumulators.h"
#include "report/along_report.h"
#include "report/picture_file.h"
#include "stats/statistics.h"
#include "stats/verdict.h"

namespace rngscan {

// What the final report worked out, kept for the picture.
struct FinalReport {
    std::uint64_t bytes = 0;
    std::unique_ptr<Results> results;
    // With -e: the verdict the run ends with (FAIL when a doubling's report,
    // the run's last, failed).
    std::optional<Verdict> verdict;
};

// Works out the statistics of `acc` (completing it) and, with -e, the tests,
// and writes the report on standard output unless -p wrote it already at the
// input's end. `interrupted`: a stop request ended the input.
FinalReport write_final_report(AlongReport& along, Accumulators& acc, const char* input_name,
                               bool interrupted);

// The picture of -g: of the segment map, of the doublings, or else of the
// histogram, put in place by `file`. `acc` as write_final_report left it.
// False when it cannot be written; file.error() says why.
bool write_picture(AlongReport& along, const Accumulators& acc, const FinalReport& report,
                   PictureFile& file);

}  // namespace rngscan
