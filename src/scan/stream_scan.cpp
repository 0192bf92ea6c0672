#include "scan/stream_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scan/accumulators.h"
#include "scan/scan_buffer.h"

namespace rngscan {

namespace {

constexpr std::size_t STREAM_BLOCK_SIZE = 1024;

// Aligned so that the kernels' 32-byte loads never straddle a cache line.
alignas(32) std::uint8_t stream_block[STREAM_BLOCK_SIZE];

// The stream's own buffer. With the default few kilobytes the read calls, not
// the kernels, would set the pace; static, so the scan allocates nothing.
constexpr std::size_t STREAM_BUFFER_SIZE = std::size_t{1} << 20;
char stream_buffer[STREAM_BUFFER_SIZE];

}  // namespace

// Reads the first byte alone, then whole blocks until the input ends. A read
// that comes back short is either the end or an error; only the end counts.
bool scan_stream(std::FILE* stream, Accumulators& acc, bool bit_mode) {
    std::setvbuf(stream, stream_buffer, _IOFBF, STREAM_BUFFER_SIZE);
    const std::uint64_t samples_per_byte = bit_mode ? 8 : 1;

    std::uint8_t first = 0;
    if (std::fread(&first, 1, 1, stream) == 1) {
        add_first_sample(acc, first, bit_mode);
    }
    for (;;) {
        const std::size_t n = std::fread(stream_block, 1, STREAM_BLOCK_SIZE, stream);
        if (n < STREAM_BLOCK_SIZE && std::ferror(stream)) {
            std::fclose(stream);
            return false;
        }
        if (n == 0) {
            break;
        }
        acc.total_samples += n * samples_per_byte;
        scan_buffer(acc, stream_block, n, bit_mode);
    }
    std::fclose(stream);
    return true;
}

}  // namespace rngscan
