#pragma once

namespace rngscan {

// Writes the usage text to standard error in one write.
void write_usage();

// Writes the usage text on standard output, for --help.
void write_help();

// Writes "rngscan" and the version on standard output.
void write_version();

}  // namespace rngscan
