// Reads input_source.stream in 1024-byte blocks through the kernels.
#pragma once

namespace rngscan {

void scan_stream();

}  // namespace rngscan
