// Where the bytes come from: a named file, or standard input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>

#include "input/file_stamp.h"

namespace rngscan {

// A named file is mapped only if it has at least this many bytes.
constexpr std::uint64_t MAP_MIN_SIZE = 256;

struct InputSource {
    int fd = STDIN_FILENO;
    bool named = false;                     // opened by open_input, closed by close_input
    std::optional<FileStamp> stamp{};       // a named regular file's, taken when it was opened
    const std::uint8_t* mapping = nullptr;  // a named file's bytes, mapped whole; or null
    std::uint64_t mapped_size = 0;
};

// Standard input, as it is.
InputSource standard_input();

// Opens the file at `path` and stamps it when it is a regular file. Maps it
// when it has at least MAP_MIN_SIZE bytes, otherwise (or when mapping fails:
// a pipe, most devices) leaves it to be read from its descriptor, after the
// notice "File was not mapped.". Nothing, after writing the failure
// messages and the line with the reason, when it cannot be opened; the run
// then ends with status 2.
std::optional<InputSource> open_input(const char* path);

// Closes a named input's descriptor. A mapping stays until the process exits.
void close_input(InputSource& source);

}  // namespace rngscan
