// The signals that ask a running scan for something: SIGUSR1 for a report of
// everything read so far, SIGINT and SIGTERM to end the input where it
// stands, with the report of every byte read before the process ends by that
// signal.
#pragma once

#include "core/scan_control.h"

namespace rngscan {

// The requests the handlers set, for the run's scan.
ScanControl& request_control();

// Sets the requests in request_control() when the signals come, once
// input_opened() has been called. Before that SIGUSR1 is ignored, and SIGINT
// and SIGTERM end the process at once by that signal, also while an open
// waits (for a named pipe's writer). A second SIGINT after the input has
// been ended ends the process at once. SIGPIPE, unless ignored, still ends
// the process, once the picture's hidden file is removed.
void install_request_handlers();

// Readies the requests for the next input once a scan has ended: a report
// request it did not serve was for its input, and a stop the scan set itself
// (a doubling that failed) ends that input alone. A stop by signal stays.
void reset_scan_requests();

// An input is being opened: until input_opened(), SIGUSR1 is let go and
// SIGINT or SIGTERM end the process at once (an open may wait for a named
// pipe's writer, and the handlers restart it).
void opening_input();

// The input is open: from now on the signals make requests of its scan.
void input_opened();

// The signal that ended the input; 0 when none did.
int stopping_signal();

// Ends the process by `signal` (as if no handler had been installed), once
// its report is written. Returns the status a shell would show, should the
// signal not end it.
int end_by_signal(int signal);

}  // namespace rngscan
