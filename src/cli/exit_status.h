// The statuses the program ends with.
#pragma once

#include "stats/verdict.h"

namespace rngscan {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 2;  // every error, with -e too

// The status of a run with -e: its verdict's.
constexpr int verdict_exit_status(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return 0;
        case Verdict::fail:
            return 1;
        case Verdict::suspect:
            return 3;
        case Verdict::too_little_data:
            break;
    }
    return 4;
}

}  // namespace rngscan
