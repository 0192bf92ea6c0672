#include "scan/kernels/monte_carlo.h"

namespace rngscan {

void scan_monte_carlo(const std::uint8_t*, std::uint64_t) {}  // TODO

}  // namespace rngscan
