// Reading a stream that may stall (a pipe, a terminal) while staying
// answerable to a stop or report request.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "core/scan_control.h"

namespace rngscan {

// The signals that carry requests to a scan: SIGINT and SIGTERM (stop) and
// SIGUSR1 (report).
sigset_t request_signals();

// While one lives, the calling thread holds the request signals back, so
// that none can arrive between looking at the requests and a read that
// waits.
class RequestSignalsHeld {
  public:
    RequestSignalsHeld();
    ~RequestSignalsHeld();
    RequestSignalsHeld(const RequestSignalsHeld&) = delete;
    RequestSignalsHeld& operator=(const RequestSignalsHeld&) = delete;

  private:
    sigset_t before_;
};

struct BlockFill {
    std::ptrdiff_t bytes;  // -1 when a read failed
    bool ended;            // the input has ended
    int error = 0;         // with -1: the errno of the call that failed
};

// Fills `block` with up to `size` bytes like read_full_block, but returns
// early, with what it has, when `control` asks the scan to stop or to
// report. The request signals are held back while it runs, and let through
// only while it waits; the caller takes them at once everywhere else, so that
// a stop reaches a thread stuck in a write of the report.
BlockFill read_watched_block(int fd, std::uint8_t* block, std::size_t size,
                             const ScanControl& control);

}  // namespace rngscan
