#include "scan/kernels/monte_carlo.h"

namespace rngscan {

namespace {

constexpr std::uint64_t MC_RADIUS_SQUARED = 0xFFFFFE000001;  // (2^24 - 1)^2
static_assert(MC_RADIUS_SQUARED == ((1ULL << 24) - 1) * ((1ULL << 24) - 1));

template <typename Byte>
bool mc_inside(const Byte* g) {
    const std::uint64_t x = (std::uint64_t{g[0]} << 16) | (std::uint64_t{g[1]} << 8) | g[2];
    const std::uint64_t y = (std::uint64_t{g[3]} << 16) | (std::uint64_t{g[4]} << 8) | g[5];
    return x * x + y * y <= MC_RADIUS_SQUARED;
}

}  // namespace

void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t i = 0;
    for (; i < length && acc.mc_fill != 0; ++i) {
        acc.mc_group[acc.mc_fill] = data[i];
        if (++acc.mc_fill == MC_GROUP_SIZE) {
            acc.mc_points += 1;
            acc.mc_inside += mc_inside(acc.mc_group.data());
            acc.mc_fill = 0;
        }
    }
    for (; i + MC_GROUP_SIZE <= length; i += MC_GROUP_SIZE) {
        acc.mc_points += 1;
        acc.mc_inside += mc_inside(data + i);
    }
    for (; i < length; ++i) {
        acc.mc_group[acc.mc_fill++] = data[i];
    }
}

}  // namespace rngscan
