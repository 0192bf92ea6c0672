// The choice of scan path for the input that open_input left, and its run.
#pragma once

#include "input/input_source.h"
#include "scan/accumulators.h"

namespace rngscan {

// Scans the whole input into `acc` (fresh) on up to `threads` threads
// (EVERY_PROCESSOR: as many as the process may use, counted only when the
// input is large enough to use them): a regular file, named or redirected,
// in ranges; a pipe or other stream by a reader and workers; and on one
// thread whatever is too small to gain from more. Leaves the descriptor open (the
// driver still checks a named file on it). Returns false when the input
// could not be read to its end.
bool scan_input(InputSource& source, Accumulators& acc, bool bit_mode, unsigned threads);

}  // namespace rngscan
