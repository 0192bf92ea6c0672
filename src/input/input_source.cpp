#include "input/input_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

namespace rngscan {

constinit InputSource input_source{};

namespace {

template <std::size_t N>
void write_message(const char (&text)[N]) {
    std::fwrite(text, 1, N - 1, stderr);
}

// Maps the whole file behind `fd` when it is large enough to be worth it.
// Returns false, leaving `fd` open, when the file is to be read as a stream.
bool map_file(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(MAP_MIN_SIZE)) {
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* start = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (start == MAP_FAILED) {
        return false;
    }
    // The kernel reads ahead of the scan's page faults; sequential advice on
    // the mapping and on the file itself lets it read further ahead.
    madvise(start, size, MADV_SEQUENTIAL);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    input_source.cursor = static_cast<const std::uint8_t*>(start);
    input_source.remaining = size;
    input_source.fd = fd;
    return true;
}

// The stream of a file that was opened but not mapped. It reads the descriptor
// already open: reopening by name would lose what a named pipe's writer left
// in it, and then wait for a writer that never comes.
std::FILE* stream_from(int fd) {
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

}  // namespace

// The mapping and its descriptor stay until the process exits.
bool open_input(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd >= 0 && map_file(fd)) {
        return true;
    }
    write_message("File was not mapped.\n");
    std::FILE* stream = fd >= 0 ? stream_from(fd) : nullptr;
    if (stream == nullptr) {
        stream = std::fopen(path, "rb");
    }
    if (stream == nullptr) {
        write_message("Could not open input.\n");
        return false;
    }
    input_source.stream = stream;
    return true;
}

}  // namespace rngscan
