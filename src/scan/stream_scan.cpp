#include "scan/stream_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "input/block_read.h"
#include "input/watched_read.h"
#include "scan/accumulators.h"
#include "scan/scan_buffer.h"
#include "scan/scan_control.h"

namespace rngscan {

namespace {

// Aligned so that the kernels' 32-byte loads never straddle a cache line.
alignas(64) std::uint8_t stream_block[STREAM_BLOCK_SIZE];

// A regular file (standard input redirected from one) is read ahead by the
// kernel; the sequential advice lets it read further ahead. Asking for the
// bytes ahead with POSIX_FADV_WILLNEED as well made a cold read slower: the
// advice waits for much of its reading, and reads single pages where the
// kernel's own read-ahead reads large folios.
// Returns whether the descriptor is a regular file.
bool advise_sequential(int fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }
    return false;
}

// A regular file never makes a read wait for long; anything else may stall,
// and is read so that a request still gets through.
BlockFill read_block(int fd, std::uint8_t* block, std::size_t size, bool regular) {
    if (!regular) {
        return read_watched_block(fd, block, size);
    }
    const std::ptrdiff_t n = read_full_block(fd, block, size);
    return {n, n >= 0 && static_cast<std::size_t>(n) < size};
}

}  // namespace

bool scan_descriptor(int fd, Accumulators& acc, bool bit_mode, AlongInput* along) {
    return scan_descriptor(fd, acc, bit_mode, stream_block, STREAM_BLOCK_SIZE, along);
}

// Reads the descriptor straight into the block: a stream's own buffer would
// only add a copy. The first byte of the input is the first sample; every
// other byte goes to the kernels.
bool scan_descriptor(int fd, Accumulators& acc, bool bit_mode, std::uint8_t* block,
                     std::size_t block_size, AlongInput* along) {
    const std::uint64_t samples_per_byte = bit_mode ? 8 : 1;
    const bool regular = advise_sequential(fd);
    std::optional<RequestSignalsHeld> held;
    if (!regular) {
        held.emplace();
    }
    std::uint64_t bytes = 0;
    for (;;) {
        const BlockFill fill = read_block(fd, block, block_size, regular);
        if (fill.bytes < 0) {
            return false;
        }
        const auto n = static_cast<std::size_t>(fill.bytes);
        std::size_t start = 0;
        if (bytes == 0 && n > 0) {
            add_first_sample(acc, block[0], bit_mode);
            start = 1;
        }
        acc.total_samples += (n - start) * samples_per_byte;
        scan_buffer(acc, block + start, n - start, bit_mode);
        bytes += n;
        scan_control.bytes_read.fetch_add(n, std::memory_order_relaxed);
        if (fill.ended || scan_control.stop.load(std::memory_order_relaxed)) {
            return true;
        }
        if (scan_control.snapshot.exchange(false, std::memory_order_relaxed) && along != nullptr) {
            along->reach_prefix(acc, nullptr, bytes);
        }
    }
}

bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode) {
    return scan_stream(stream, acc, bit_mode, stream_block, STREAM_BLOCK_SIZE);
}

bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode, std::uint8_t* block,
                 std::size_t block_size) {
    const bool complete = scan_descriptor(fileno(stream), acc, bit_mode, block, block_size);
    std::fclose(stream);
    return complete;
}

}  // namespace rngscan
