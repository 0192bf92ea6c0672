// The Monte Carlo bookkeeping that every implementation of the kernel shares:
// the group carried in the slots from one call to the next, and the exact
// decision for one point.
#pragma once

#include <cstdint>

#include "core/accumulators.h"

namespace rngscan {

constexpr std::uint64_t MC_RADIUS_SQUARED = 0xFFFFFE000001;  // (2^24 - 1)^2
static_assert(MC_RADIUS_SQUARED == ((1ULL << 24) - 1) * ((1ULL << 24) - 1));

// Books the group left open by the previous call if the buffer completes it,
// and returns where the buffer's whole points begin (length if the slots took
// every byte).
std::uint64_t monte_carlo_enter(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
// Where the whole points that start at `begin` end.
std::uint64_t monte_carlo_bulk_end(std::uint64_t length, std::uint64_t begin);
// Books the points of [begin, end), `outside` of them outside the circle, and
// leaves the bytes after them in the slots.
void monte_carlo_leave(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                       std::uint64_t begin, std::uint64_t end, std::uint64_t outside);

// The shape of a kernel set's Monte Carlo steps (generic/monte_carlo.h): a
// step takes step_bytes, whole points; a round takes round_steps steps into
// `parts` parts, so that they do not wait on each other; a wide step may read
// wide_before bytes before its own and wide_after after them; a part counts
// the outside points, or where counts_inside the inside ones.
struct McStepShape {
    std::uint64_t step_bytes;
    std::uint64_t round_steps;
    std::uint64_t parts;
    std::uint64_t wide_before;
    std::uint64_t wide_after;
    bool counts_inside;
};

// Each unit that includes this gets its own copy (unnamed namespace), so an
// AVX2 unit's compiled copy can never stand in for a baseline one.
namespace {

// One group in integers: 24-bit coordinates, 48-bit squares, the sum below
// 2^49.
template <typename Byte>
inline bool point_inside(const Byte* g) {
    const std::uint64_t x = (std::uint64_t{g[0]} << 16) | (std::uint64_t{g[1]} << 8) | g[2];
    const std::uint64_t y = (std::uint64_t{g[3]} << 16) | (std::uint64_t{g[4]} << 8) | g[5];
    return x * x + y * y <= MC_RADIUS_SQUARED;
}

}  // namespace

}  // namespace rngscan
