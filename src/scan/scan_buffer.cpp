#include "scan/scan_buffer.h"

#include <algorithm>

namespace rngscan {

void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode) {
    scan_buffer(acc, data, length, bit_mode, SCAN_PIECE_SIZE);
}

// The kernels carry a cut Monte Carlo group and the last sample across pieces
// in the accumulators, so cutting here changes nothing.
void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode,
                 std::uint64_t piece_size, const KernelSet& kernels) {
    while (length > 0) {
        const std::uint64_t piece = std::min(length, piece_size);
        if (bit_mode) {
            kernels.scan_monte_carlo(acc, data, piece);
            kernels.scan_bits(acc, data, piece);
        } else {
            kernels.scan_byte_samples(acc, data, piece);
        }
        data += piece;
        length -= piece;
    }
}

}  // namespace rngscan
