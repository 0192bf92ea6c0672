#include <cstdint>

#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/byte_samples.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/serial_bytes.h"

namespace rngscan::portable {

void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    scan_monte_carlo(acc, data, length);
    count_byte_histogram(acc, data, length);
    scan_serial_bytes(acc, data, length);
}

}  // namespace rngscan::portable
