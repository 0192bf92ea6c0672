// Where the bytes come from: a stream, or a read-only mapping of a named file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace rngscan {

// A named file is mapped only if it has at least this many bytes.
constexpr std::uint64_t MAP_MIN_SIZE = 256;

struct InputSource {
    std::FILE* stream = nullptr;           // set to standard input by the driver
    const std::uint8_t* cursor = nullptr;  // next unscanned mapped byte; null when not mapped
    std::uint64_t remaining = 0;           // mapped bytes from cursor to the end
    int fd = -1;                           // the named file's descriptor, kept open
};

extern constinit InputSource input_source;

// Maps the file at `path` when it has at least MAP_MIN_SIZE bytes, otherwise
// (or when mapping fails) opens it as a stream with the notice. Returns false
// after writing the failure messages when it can be neither; the run then ends
// with status 2.
bool open_input(const char* path);

}  // namespace rngscan
