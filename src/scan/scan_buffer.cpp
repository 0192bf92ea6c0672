#include "scan/scan_buffer.h"

#include "cli/options.h"
#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/serial_bits.h"
#include "scan/kernels/serial_bytes.h"

namespace rngscan {

void scan_buffer(const std::uint8_t* data, std::uint64_t length, BufferOrigin origin) {
    scan_monte_carlo(data, length);
    const bool mapped = origin == BufferOrigin::mapped;
    if (run_options.bit_mode) {
        if (mapped) {
            scan_bits(data, length);
        } else {
            scan_bits_stream(data, length);
        }
        return;
    }
    count_byte_histogram(data, length);
    if (mapped) {
        scan_serial_bytes(data, length);
    } else {
        scan_serial_bytes_stream(data, length);
    }
}

}  // namespace rngscan
