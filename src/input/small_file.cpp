#include "input/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rngscan {

std::optional<std::string> read_small_file(const char* path, std::size_t max_size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Read a page at a time: a mount table may be allowed a megabyte, and
    // zeroing that much up front costs more than the whole of a small scan.
    constexpr std::size_t CHUNK = 4096;
    std::string text;
    bool complete = true;
    while (text.size() < max_size) {
        const std::size_t filled = text.size();
        const std::size_t want = std::min(CHUNK, max_size - filled);
        text.resize(filled + want);
        const ssize_t n = read(fd, text.data() + filled, want);
        text.resize(filled + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n == 0) {
            break;
        }
        if (n < 0 && errno != EINTR) {
            complete = false;
            break;
        }
    }
    close(fd);
    if (!complete) {
        return std::nullopt;
    }
    return text;
}

}  // namespace rngscan
