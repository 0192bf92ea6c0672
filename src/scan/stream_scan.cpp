#include "scan/stream_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scan/accumulators.h"
#include "scan/scan_buffer.h"

namespace rngscan {

namespace {

// Aligned so that the kernels' 32-byte loads never straddle a cache line.
alignas(64) std::uint8_t stream_block[STREAM_BLOCK_SIZE];

// A regular file (standard input redirected from one) is read ahead by the
// kernel; the sequential advice lets it read further ahead. Asking for the
// bytes ahead with POSIX_FADV_WILLNEED as well made a cold read slower: the
// advice waits for much of its reading, and reads single pages where the
// kernel's own read-ahead reads large folios.
void advise_sequential(int fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

// Fills the block until it is full or the input ends. A pipe or a terminal
// hands over what it has, so a short read is not the end; only a read of
// nothing is. Returns the bytes read, or -1 when a read fails.
std::ptrdiff_t fill_block(int fd, std::uint8_t* block, std::size_t block_size) {
    std::size_t filled = 0;
    while (filled < block_size) {
        const ssize_t n = read(fd, block + filled, block_size - filled);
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

}  // namespace

bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode) {
    return scan_stream(stream, acc, bit_mode, stream_block, STREAM_BLOCK_SIZE);
}

// Reads the descriptor itself, straight into the block: the stream's own
// buffer would only add a copy. The first byte of the input is the first
// sample; every other byte goes to the kernels.
bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode, std::uint8_t* block,
                 std::size_t block_size) {
    const int fd = fileno(stream);
    const std::uint64_t samples_per_byte = bit_mode ? 8 : 1;
    advise_sequential(fd);
    bool complete = true;
    bool first_block = true;
    for (;;) {
        const std::ptrdiff_t filled = fill_block(fd, block, block_size);
        if (filled < 0) {
            complete = false;
            break;
        }
        const auto n = static_cast<std::size_t>(filled);
        std::size_t start = 0;
        if (first_block && n > 0) {
            add_first_sample(acc, block[0], bit_mode);
            start = 1;
        }
        first_block = false;
        acc.total_samples += (n - start) * samples_per_byte;
        scan_buffer(acc, block + start, n - start, bit_mode);
        if (n < block_size) {
            break;  // the input has ended
        }
    }
    std::fclose(stream);
    return complete;
}

}  // namespace rngscan
