// A file scanned by several threads: it is cut into ranges, each read and
// scanned by a free worker, and the ranges are put back together in input
// order, exactly.
#pragma once

#include <array>
#include <cstdint>

#include "scan/accumulators.h"
#include "scan/along_input.h"

namespace rngscan {

// Ranges are at most this long: taking one costs nothing beside scanning it.
constexpr std::uint64_t MAX_RANGE_SIZE = std::uint64_t{MC_GROUP_SIZE} << 20;

// Ranges of `size` bytes (at least 1) until the input's byte `until`.
struct RangeStep {
    std::uint64_t until;
    std::uint64_t size;
};

struct RangePlan {
    unsigned threads;          // workers, the calling thread included; at least 1
    std::uint64_t range_size;  // at least 1
    // Shorter ranges first, where a range costs more than its bytes (the
    // input's start, for the tests' blocks there): none when `until` is 0.
    std::array<RangeStep, 2> lead_in{};
};

// The `size` bytes of the descriptor `fd` from byte `offset` on, read with
// pread: each worker at offsets of its own, with a block of its own.
struct RangeSource {
    int fd;
    std::uint64_t offset;
    std::uint64_t size;
};

// Feeds the `size` bytes of the source to `acc` (fresh) as one input, with
// the accumulators of a one-thread scan, and what is found along the input
// to `along` (none when null). Each free worker takes the next range, so a
// slow core holds no share of its own back. A stop request (scan_control)
// ends the input after the ranges being scanned. Returns false when the
// input could not be read to its end (a read failed, or the file ended
// early); every thread has stopped by then.
bool scan_ranges(const RangeSource& source, Accumulators& acc, bool bit_mode, const RangePlan& plan,
                 AlongInput* along = nullptr);

}  // namespace rngscan
