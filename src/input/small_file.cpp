/*
 * Reads into a string allocated at the full limit, then cuts it to the bytes that arrived; a
 * failed read discards them all.
 */
#include "input/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace rngscan {

std::optional<std::string> read_small_file(const char* path, std::size_t max_size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text(max_size, '\0');
    std::size_t filled = 0;
    bool complete = true;
    // A short read is not the end, so reading goes on; a file longer than max_size is cut without
    // notice.
    while (filled < max_size) {
        const ssize_t n = read(fd, text.data() + filled, max_size - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            complete = false;
            break;
        }
    }
    close(fd);
    if (!complete) {
        return std::nullopt;
    }
    text.resize(filled);
    return text;
}

}  // namespace rngscan
