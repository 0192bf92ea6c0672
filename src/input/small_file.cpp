#include "input/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace rngscan {

bool read_small_file(const char* path, char* text, std::size_t size) {
    text[0] = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t filled = 0;
    bool complete = true;
    while (filled + 1 < size) {
        const ssize_t n = read(fd, text + filled, size - 1 - filled);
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
    text[complete ? filled : 0] = '\0';
    return complete;
}

}  // namespace rngscan
