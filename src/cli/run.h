// The run from the first option to the exit status.
#pragma once

namespace rngscan {

// Parses the options, opens and scans the input once, prints the report and
// returns the exit status: 0 or 2, or with -e the verdict's.
int run_program(int argc, char** argv);

}  // namespace rngscan
