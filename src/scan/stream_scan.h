// Reads input_source.stream in 1024-byte blocks through the kernels.
#pragma once

namespace rngscan {

// Returns false when a read fails (not at end of input); the stream is closed
// either way and the driver reports the failure.
bool scan_stream();

}  // namespace rngscan
