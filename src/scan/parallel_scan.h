// One input scanned by several threads: the input is cut into pieces
// (ranges of a file, blocks of a stream), each scanned by a worker into its
// own accumulators, and the workers' accumulators are merged exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/accumulators.h"

namespace rngscan {

// Ranges are at most this long, and a multiple of the Monte Carlo group, so
// that no group spans two ranges.
constexpr std::uint64_t MAX_RANGE_SIZE = std::uint64_t{MC_GROUP_SIZE} << 20;

struct RangePlan {
    unsigned threads;          // workers, the calling thread included; at least 1
    std::uint64_t range_size;  // a multiple of MC_GROUP_SIZE, at least that
};

// The `size` bytes of the descriptor `fd` from byte `offset` on, read with
// pread: each worker at offsets of its own, with a block of its own.
struct RangeSource {
    int fd;
    std::uint64_t offset;
    std::uint64_t size;
};

// Feeds the `size` bytes of the source to `acc` (fresh) as one input, with
// the accumulators of a one-thread scan. Each free worker takes the next
// range from a shared counter, so a slow core holds no share of its own
// back. Returns false when the input could not be read to its end (a read
// failed, or the file ended early); every thread has stopped by then.
bool scan_ranges(const RangeSource& source, Accumulators& acc, bool bit_mode,
                 const RangePlan& plan);

// Books and scans `length` bytes (at least 1) of an input. When
// `starts_input` they are its first bytes; otherwise `before` is the byte
// that precedes them, whose last sample becomes the left factor of their
// first product, so the product across the seam is counted where the bytes
// after it are. Pieces of one input scanned this way into separate
// accumulators, each starting on a Monte Carlo group, merge into the
// accumulators of one scan.
void scan_part(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool starts_input,
               std::uint8_t before, bool bit_mode);

// What one worker gathers, on cache lines of its own.
struct alignas(64) WorkerPart {
    Accumulators acc{};
    // The last piece the worker scanned, plus one (0: none). Pieces are taken
    // in input order, so a worker's last piece is its latest one.
    std::uint64_t last_piece = 0;
};

// Adds every worker's accumulators to `whole`. The worker that scanned the
// input's last piece holds the input's last sample and pending Monte Carlo
// bytes.
void merge_parts(Accumulators& whole, const std::vector<WorkerPart>& parts);

}  // namespace rngscan
