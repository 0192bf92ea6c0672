#include <cstdint>

#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan::portable {

// Point by point, each decided in integers exactly as in the slots.
std::uint64_t count_outside(const std::uint8_t* points, std::uint64_t length) {
    std::uint64_t outside = 0;
    for (std::uint64_t i = 0; length - i >= MC_GROUP_SIZE; i += MC_GROUP_SIZE) {
        outside += point_inside(points + i) ? 0 : 1;
    }
    return outside;
}

void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    const std::uint64_t begin = monte_carlo_enter(acc, data, length);
    const std::uint64_t end = monte_carlo_bulk_end(length, begin);
    monte_carlo_leave(acc, data, length, begin, end, count_outside(data + begin, end - begin));
}

}  // namespace rngscan::portable
