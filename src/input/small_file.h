// Reads the short text files of /proc and /sys that describe the system.
#pragma once

#include <cstddef>

namespace rngscan {

// Reads at most size - 1 bytes of the file at `path` into `text`, zero
// terminated. Returns false, with `text` empty, when it cannot be read.
bool read_small_file(const char* path, char* text, std::size_t size);

}  // namespace rngscan
