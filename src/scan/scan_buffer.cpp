#include "scan/scan_buffer.h"

#include "scan/kernels/bit_samples.h"
#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/serial_bytes.h"

namespace rngscan {

void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode) {
    scan_monte_carlo(acc, data, length);
    if (bit_mode) {
        scan_bits(acc, data, length);
        return;
    }
    count_byte_histogram(acc, data, length);
    scan_serial_bytes(acc, data, length);
}

}  // namespace rngscan
