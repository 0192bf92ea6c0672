// What the rest of the process asks of a running scan. Signal handlers set
// the requests, so every member is a lock-free atomic.
#pragma once

#include <atomic>

namespace rngscan {

struct ScanControl {
    std::atomic<bool> stop{false};      // end the input where the scan stands
    std::atomic<bool> snapshot{false};  // report everything read so far, and go on
};

static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace rngscan
