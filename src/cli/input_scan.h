// The choice of scan path for the input that open_input left, and its run.
#pragma once

#include "input/input_source.h"
#include "scan/accumulators.h"
#include "scan/along_input.h"

namespace rngscan {

// Scans the whole input into `acc` (fresh) on up to `threads` threads
// (EVERY_PROCESSOR: as many as the process may use, counted only when the
// input is large enough to use them): a regular file, named or redirected,
// in ranges; a pipe or other stream by a reader and workers; and on one
// thread whatever is too small to gain from more. What is found along the
// input goes to `along`: with a segment map or doublings, every input takes
// the ordered paths (ranges or a reader), at any thread count. Leaves the
// descriptor open (the driver still checks a named file on it). Returns
// false when the input could not be read to its end; a stop request
// (scan_control) ends it early without a failure.
bool scan_input(InputSource& source, Accumulators& acc, bool bit_mode, unsigned threads,
                AlongInput* along = nullptr);

}  // namespace rngscan
