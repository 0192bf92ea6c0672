/*
 * Carries a 6-byte point split between buffers: enter completes it, bulk_end bounds the whole
 * points the caller counts, and leave books them and keeps the tail.
 */
#include "scan/kernels/monte_carlo_groups.h"

namespace rngscan {

std::uint64_t monte_carlo_enter(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (acc.mc_fill == 0) {
        return 0;
    }
    const auto need = static_cast<std::uint64_t>(MC_GROUP_SIZE - acc.mc_fill);
    if (length < need) {
        for (std::uint64_t i = 0; i < length; ++i) {
            acc.mc_group[acc.mc_fill++] = data[i];
        }
        // With begin at length, the bulk is empty and the later steps add nothing.
        return length;
    }
    for (std::uint64_t i = 0; i < need; ++i) {
        acc.mc_group[acc.mc_fill + i] = data[i];
    }
    acc.mc_points += 1;
    acc.mc_inside += point_inside(acc.mc_group.data()) ? 1 : 0;
    acc.mc_fill = 0;
    return need;
}

std::uint64_t monte_carlo_bulk_end(std::uint64_t length, std::uint64_t begin) {
    // Needs begin <= length, as the subtraction is unsigned; length 21 and begin 2 give 20.
    return begin + (length - begin) / MC_GROUP_SIZE * MC_GROUP_SIZE;
}

void monte_carlo_leave(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                       std::uint64_t begin, std::uint64_t end, std::uint64_t outside) {
    const std::uint64_t points = (end - begin) / MC_GROUP_SIZE;
    acc.mc_points += static_cast<std::int64_t>(points);
    acc.mc_inside += static_cast<std::int64_t>(points - outside);
    // Either mc_fill is 0 here or end equals length, so at most five bytes land, from slot 0.
    for (std::uint64_t i = end; i < length; ++i) {
        acc.mc_group[acc.mc_fill++] = data[i];
    }
}

}  // namespace rngscan
