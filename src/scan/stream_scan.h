// Reads a stream in blocks through the kernels.
#pragma once

#include <cstdio>

#include "scan/accumulators.h"

namespace rngscan {

// Returns false when a read fails (not at end of input); the stream is closed
// either way and the driver reports the failure.
bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode);

}  // namespace rngscan
