// One input scanned by several threads: the input is cut into ranges, each
// free worker takes the next range from a shared counter and scans it into
// its own accumulators, and the workers' accumulators are merged exactly.
#pragma once

#include <cstdint>

#include "scan/accumulators.h"

namespace rngscan {

// Ranges start at multiples of this: of the Monte Carlo group, so that no
// group spans two ranges, and of the largest page-cache folio (2 MiB), so that
// no page, and no folio that a fault maps whole, holds bytes of two ranges.
constexpr std::uint64_t RANGE_ALIGNMENT = std::uint64_t{MC_GROUP_SIZE} << 20;

struct RangePlan {
    unsigned threads;          // workers, the calling thread included; at least 1
    std::uint64_t range_size;  // a multiple of MC_GROUP_SIZE, at least that
};

// Where the ranges' bytes come from: a mapping of `size` bytes at `mapped`,
// or, when `mapped` is null, the descriptor `fd`, read with pread from byte
// `offset` on. A mapping must start on a page.
struct RangeSource {
    const std::uint8_t* mapped;
    int fd;
    std::uint64_t offset;
    std::uint64_t size;
};

// Feeds the `size` bytes of the source to `acc` (fresh) as one input, with
// the accumulators of a one-thread scan. A mapped range's pages are given
// back once it is scanned. Returns false when the input could not be read to
// its end (a read failed, or the file shrank); every thread has stopped by
// then.
bool scan_ranges(const RangeSource& source, Accumulators& acc, bool bit_mode,
                 const RangePlan& plan);

// Books and scans `length` bytes (at least 1) of an input. When
// `starts_input` they are its first bytes; otherwise `before` is the byte
// that precedes them, whose last sample becomes the left factor of their
// first product. Pieces of one input scanned this way into separate
// accumulators, each starting on a Monte Carlo group, merge into the
// accumulators of one scan.
void scan_part(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool starts_input,
               std::uint8_t before, bool bit_mode);

// Adds a worker's accumulators to the merged ones. Each worker's ranges were
// scanned with last_sample set to the sample before them, so every product
// across a seam is already in some worker's sum; `part_holds_end` marks the
// worker that scanned the input's last bytes, whose last sample and pending
// Monte Carlo bytes are the input's.
void merge_accumulators(Accumulators& whole, const Accumulators& part, bool part_holds_end);

}  // namespace rngscan
