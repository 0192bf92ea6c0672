// Reads the short text files of /proc and /sys that describe the system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rngscan {

// The first `max_size` bytes (at most) of the file at `path`, or nothing when
// it cannot be read. The text is kept off the stack, which may be small.
std::optional<std::string> read_small_file(const char* path, std::size_t max_size = 4096);

}  // namespace rngscan
