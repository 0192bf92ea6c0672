// The runs of parts and states: the state line of one part, and the report
// of the whole input from the states of its parts.
#pragma once

#include "cli/command_line.h"

namespace rngscan {

// Scans the input (or the part of it that --part names) and writes its
// state line on standard output; returns the exit status. SIGUSR1 is
// ignored; SIGINT and SIGTERM end the process by that signal before a state
// is written, so that a part cut short never passes for the part.
int run_state(const RunConfig& config);

// Reads the states of the state files (standard input for none, or for a
// lone dash), joins them and writes the report of the whole input they tile,
// as one pass over it writes it; returns the exit status, the verdict's with
// -e.
int run_merge(const RunConfig& config);

}  // namespace rngscan
