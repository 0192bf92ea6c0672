#pragma once

namespace rngscan {

// Writes the usage text to standard error in one write.
void write_usage();

}  // namespace rngscan
