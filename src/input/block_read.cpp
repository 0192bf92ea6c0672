#include "input/block_read.h"

#include <unistd.h>

#include <cerrno>

namespace rngscan {

std::ptrdiff_t read_full_block(int fd, std::uint8_t* block, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = read(fd, block + filled, size - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<std::ptrdiff_t>(filled);
}

}  // namespace rngscan
