#include "scan/kernels/byte_histogram.h"

namespace rngscan {

void count_byte_histogram(const std::uint8_t*, std::uint64_t) {}  // TODO

}  // namespace rngscan
