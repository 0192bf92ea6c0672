#include "scan/kernels/serial_bits.h"

#include "scan/kernels/one_bits.h"

namespace rngscan {

void scan_serial_bits(const std::uint8_t*, std::uint64_t) {}         // TODO
void scan_serial_bits_stream(const std::uint8_t*, std::uint64_t) {}  // TODO

void scan_bits(const std::uint8_t* data, std::uint64_t length) {
    count_one_bits(data, length);
    scan_serial_bits(data, length);
}

void scan_bits_stream(const std::uint8_t* data, std::uint64_t length) {
    count_one_bits(data, length);
    scan_serial_bits_stream(data, length);
}

}  // namespace rngscan
