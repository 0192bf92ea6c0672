// The exit status of a run over one or more files: its worst file's.
#pragma once

#include <optional>

#include "cli/exit_status.h"
#include "stats/verdict.h"

namespace rngscan {

// How bad a verdict is: FAIL worst, then SUSPECT, then TOO LITTLE DATA
// (nothing could be judged, so nothing vouches for the file), then PASS.
constexpr int verdict_badness(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return 0;
        case Verdict::too_little_data:
            return 1;
        case Verdict::suspect:
            return 2;
        case Verdict::fail:
            break;
    }
    return 3;
}

// Takes each file's outcome in turn. A file that could not be read or
// reported makes the run's status 2 whatever the others' verdicts, so that
// a gate on -e never passes a run with a file it did not judge.
class RunStatus {
  public:
    // `file_status`: STATUS_OK or STATUS_FAILED; `verdict` with -e, for a
    // file whose report was written.
    constexpr void add(int file_status, std::optional<Verdict> verdict) {
        if (file_status != STATUS_OK) {
            failed_ = true;
            return;
        }
        if (verdict && (!worst_ || verdict_badness(*verdict) > verdict_badness(*worst_))) {
            worst_ = verdict;
        }
    }

    constexpr int status() const {
        if (failed_) {
            return STATUS_FAILED;
        }
        return worst_ ? verdict_exit_status(*worst_) : STATUS_OK;
    }

  private:
    bool failed_ = false;
    std::optional<Verdict> worst_;
};

}  // namespace rngscan
