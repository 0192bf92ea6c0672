#include "scan/kernels/serial_bytes.h"

namespace rngscan {

void scan_serial_bytes(const std::uint8_t*, std::uint64_t) {}         // TODO
void scan_serial_bytes_stream(const std::uint8_t*, std::uint64_t) {}  // TODO

}  // namespace rngscan
