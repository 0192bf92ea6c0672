// The signals that ask a running scan for something: SIGUSR1 for a report of
// everything read so far, SIGINT and SIGTERM to end the input where it
// stands, with the report of every byte read before the process ends by that
// signal.
#pragma once

#include "core/scan_control.h"

namespace rngscan {

// The requests the handlers set, for the run's scan.
ScanControl& request_control();

// Sets the requests in request_control() when the signals come. A second SIGINT
// after the input has been ended ends the process at once.
void install_request_handlers();

// Readies the requests for the next input once a scan has ended: a report
// request it did not serve was for its input, and a stop the scan set itself
// (a doubling that failed) ends that input alone. A stop by signal stays.
void reset_scan_requests();

// The signal that ended the input; 0 when none did.
int stopping_signal();

// Ends the process by `signal` (as if no handler had been installed), once
// its report is written. Returns the status a shell would show, should the
// signal not end it.
int end_by_signal(int signal);

}  // namespace rngscan
