#include "input/input_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "input/file_stamp.h"

namespace rngscan {

constinit InputSource input_source{};
constinit DescriptorStreamOpener open_descriptor_stream = fdopen;

namespace {

template <std::size_t N>
void write_message(const char (&text)[N]) {
    std::fwrite(text, 1, N - 1, stderr);
}

// Maps the whole file behind `fd` when it is large enough to be worth it.
// Returns false, leaving `fd` open, when the file is to be read as a stream.
bool map_file(int fd, const struct stat& status) {
    if (status.st_size < static_cast<off_t>(MAP_MIN_SIZE)) {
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

}  // namespace

// The stamp comes from the same fstat as the size that decides the mapping,
// so it describes the file the scan sees.
bool open_input(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        write_message("File was not mapped.\n");
        write_message("Could not open input.\n");
        return false;
    }
    // The named file takes the place of standard input.
    input_source.stream = nullptr;
    input_source.fd = fd;
    struct stat status {};
    const bool known = fstat(fd, &status) == 0;
    if (known && S_ISREG(status.st_mode)) {
        input_source.stamp = file_stamp(status);
    }
    if (known && map_file(fd, status)) {
        return true;
    }
    write_message("File was not mapped.\n");
    // The scan reads the descriptor already open, with or without a stream:
    // opening the path again would lose what a named pipe's writer left in
    // it, and then wait for a writer that never comes.
    input_source.stream = open_descriptor_stream(fd, "rb");
    return true;
}

void close_input() {
    if (input_source.stream != nullptr) {
        std::fclose(input_source.stream);
    } else if (input_source.fd >= 0) {
        close(input_source.fd);
    }
    input_source.stream = nullptr;
    input_source.fd = -1;
}

}  // namespace rngscan
