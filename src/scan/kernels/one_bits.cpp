#include "scan/kernels/one_bits.h"

namespace rngscan {

void count_one_bits(const std::uint8_t*, std::uint64_t) {}  // TODO

}  // namespace rngscan
