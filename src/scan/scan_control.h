// What the rest of the process tells a running scan, and what the scan shows
// of itself. Signal handlers set the requests and a progress thread reads the
// count, so every member is a lock-free atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace rngscan {

struct ScanControl {
    std::atomic<bool> stop{false};             // end the input where the scan stands
    std::atomic<bool> snapshot{false};         // report everything read so far, and go on
    std::atomic<std::uint64_t> bytes_read{0};  // input bytes scanned so far
};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

extern constinit ScanControl scan_control;

}  // namespace rngscan
