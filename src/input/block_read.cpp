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

// Fills `block` by calls of `read_some(filled)`, each a read or pread of the
// rest: to its end, an error, or a full block. A read that would block (a
// non-blocking descriptor, or a file system that answers so) is waited for,
// not taken for an error; an interrupted one is taken again.
template <typename ReadSome>
std::ptrdiff_t fill_block(int fd, std::size_t size, ReadSome read_some) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = read_some(filled);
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

}  // namespace

std::ptrdiff_t read_full_block(int fd, std::uint8_t* block, std::size_t size) {
    return fill_block(fd, size,
                      [&](std::size_t filled) { return read(fd, block + filled, size - filled); });
}

std::ptrdiff_t read_full_block_at(int fd, std::uint8_t* block, std::size_t size,
                                  std::uint64_t offset) {
    return fill_block(fd, size, [&](std::size_t filled) {
        return pread(fd, block + filled, size - filled, static_cast<off_t>(offset + filled));
    });
}

}  // namespace rngscan
