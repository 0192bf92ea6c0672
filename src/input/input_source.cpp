#include "input/input_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "input/cause_line.h"

namespace rngscan {

namespace {

template <std::size_t N>
void write_message(const char (&text)[N]) {
    std::fwrite(text, 1, N - 1, stderr);
}

// Maps the whole file behind `fd` into `source` when it is large enough to
// be worth it; false, leaving the descriptor to be read, otherwise.
bool map_file(InputSource& source, const struct stat& status) {
    if (status.st_size < static_cast<off_t>(MAP_MIN_SIZE)) {
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* start = mmap(nullptr, size, PROT_READ, MAP_SHARED, source.fd, 0);
    if (start == MAP_FAILED) {
        return false;
    }
    // The kernel reads ahead of the scan's page faults; sequential advice on
    // the mapping lets it read further ahead.
    madvise(start, size, MADV_SEQUENTIAL);
    source.mapping = static_cast<const std::uint8_t*>(start);
    source.mapped_size = size;
    return true;
}

}  // namespace

InputSource standard_input() {
    return InputSource{};
}

// The stamp comes from the same fstat as the size that decides the mapping,
// so it describes the file the scan sees.
std::optional<InputSource> open_input(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        write_message("File was not mapped.\n");
        write_message("Could not open input.\n");
        write_error_cause(path, error);
        return std::nullopt;
    }
    InputSource source{fd, true, std::nullopt, nullptr, 0};
    struct stat status {};
    const bool known = fstat(fd, &status) == 0;
    if (known && S_ISREG(status.st_mode)) {
        source.stamp = file_stamp(status);
    }
    // The scan reads the descriptor already open: opening the path again
    // would lose what a named pipe's writer left in it, and then wait for a
    // writer that never comes.
    if (!known || !map_file(source, status)) {
        write_message("File was not mapped.\n");
    }
    return source;
}

void close_input(InputSource& source) {
    if (source.named && source.fd >= 0) {
        close(source.fd);
    }
    source.fd = -1;
    source.named = false;
}

}  // namespace rngscan
