#include "input/block_read.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace rngscan {

namespace {

// Waits until `fd` has bytes, its end or an error for the next read to see.
bool wait_readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    for (;;) {
        if (poll(&watched, 1, -1) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

std::ptrdiff_t read_full_block(int fd, std::uint8_t* block, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = read(fd, block + filled, size - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_readable(fd)) {
                return -1;
            }
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<std::ptrdiff_t>(filled);
}

std::ptrdiff_t read_full_block_at(int fd, std::uint8_t* block, std::size_t size,
                                  std::uint64_t offset) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n =
            pread(fd, block + filled, size - filled, static_cast<off_t>(offset + filled));
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_readable(fd)) {
                return -1;
            }
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<std::ptrdiff_t>(filled);
}

}  // namespace rngscan
