// Where the bytes come from: a named file, or standard input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>

#include "input/file_stamp.h"

namespace rngscan {

// A named file of fewer bytes than this is read without the scan's mapping
// notice being spared (see open_input).
constexpr std::uint64_t MAP_MIN_SIZE = 256;

struct InputSource {
    int fd = STDIN_FILENO;
    bool named = false;               // opened by open_input, closed by close_input
    std::optional<FileStamp> stamp{};  // a named regular file's, taken when it was opened
};

// Standard input, as it is.
InputSource standard_input();

// Opens the file at `path` and stamps it when it is a regular file. Writes
// the notice "File was not mapped." unless it could be mapped whole, as
// always: a file under MAP_MIN_SIZE bytes, one that cannot be mapped (a pipe,
// most devices) or cannot be opened. Nothing, after writing the failure
// messages, when it cannot be opened; the run then ends with status 2.
std::optional<InputSource> open_input(const char* path);

// Closes a named input's descriptor.
void close_input(InputSource& source);

}  // namespace rngscan
