// Where the bytes come from: a descriptor read as a stream, or a read-only
// mapping of a named file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "input/file_stamp.h"

namespace rngscan {

// A named file is mapped only if it has at least this many bytes.
constexpr std::uint64_t MAP_MIN_SIZE = 256;

struct InputSource {
    std::FILE* stream = nullptr;           // set to standard input by the driver; may stay null
    const std::uint8_t* cursor = nullptr;  // next unscanned mapped byte; null when not mapped
    std::uint64_t remaining = 0;           // mapped bytes from cursor to the end
    int fd = -1;                           // what is read or mapped; set to standard input's too
    std::optional<FileStamp> stamp{};      // a named regular file's, taken when it was opened
};

extern constinit InputSource input_source;

// Makes the stream of an opened descriptor: fdopen, unless a test has put a
// stand-in here.
using DescriptorStreamOpener = std::FILE* (*)(int fd, const char* mode);
extern constinit DescriptorStreamOpener open_descriptor_stream;

// Opens the file at `path` and stamps it when it is a regular file. Maps it
// when it has at least MAP_MIN_SIZE bytes, otherwise (or when mapping fails)
// leaves it to be read from its descriptor, after the notice. Returns false
// after writing the failure messages when it cannot be opened; the run then
// ends with status 2.
bool open_input(const char* path);

// Closes the input's stream, or its descriptor when it has no stream. A
// mapping stays until the process exits.
void close_input();

}  // namespace rngscan
