// How one input is scanned: which feeder hands its bytes out, to how many
// threads, in pieces of what size. Made from what the input is and what the
// run asks for; any plan gives the same totals, so it only sets the speed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/accumulators.h"
#include "scan/kernels/kernel_set.h"

namespace rngscan {

// positional: a regular file of known length, read in ranges with pread, each
// range by whichever worker is free. sequential: anything else (a pipe, a
// terminal, a pseudo-file whose size is not its length), read by one reader
// that hands blocks to the workers.
enum class Feeder { positional, sequential };

// Ranges are at most this long: taking one costs nothing beside scanning it.
constexpr std::uint64_t MAX_RANGE_SIZE = std::uint64_t{MC_GROUP_SIZE} << 20;

// Large enough that a worker spends far longer scanning a stream's block than
// taking it, small enough that the blocks in flight stay few MiB.
constexpr std::size_t STREAM_BLOCK_SIZE = std::size_t{MC_GROUP_SIZE} << 17;

// The reader scans this much of a stream alone before it starts workers: a
// short input takes less time than starting them.
constexpr std::uint64_t ALONE_BYTES = std::uint64_t{4} << 20;

// Ranges of `size` bytes (at least 1) until the input's byte `until`.
struct RangeStep {
    std::uint64_t until;
    std::uint64_t size;
};

struct ScanPlan {
    Feeder feeder = Feeder::sequential;
    bool bit_mode = false;
    // Threads, the calling one included: 1 starts none.
    unsigned threads = 1;
    const KernelSet* kernels = &chosen_kernels();
    // positional: the `size` bytes from `offset` on, in ranges of
    // `range_size` (at least 1), shorter ones first where `lead_in` says.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t range_size = MAX_RANGE_SIZE;
    std::array<RangeStep, 3> lead_in{};
    // The whole file mapped, read in place by the one worker; null for pread.
    const std::uint8_t* mapping = nullptr;
    // sequential: blocks of `block_size` bytes (at least 1), the workers
    // started once `alone_bytes` are read.
    std::size_t block_size = STREAM_BLOCK_SIZE;
    std::uint64_t alone_bytes = ALONE_BYTES;
    // Where the input's first byte stands in a larger whole it is a part of:
    // the test counts look at offsets in the whole.
    std::uint64_t whole_offset = 0;
};

// What the run asks of the scan.
struct ScanSettings {
    bool bit_mode = false;
    // A thread count, or EVERY_PROCESSOR for as many as the process may use.
    unsigned threads = 0;
    // The test counts of -e are gathered: the input's first ranges are short.
    bool test_counts = false;
    const KernelSet* kernels = &chosen_kernels();
};

// The plan for the input on descriptor `fd`, from where it stands; `mapping`
// holds the file's `mapped_size` bytes when it is mapped (else null).
ScanPlan plan_scan(int fd, const ScanSettings& settings, const std::uint8_t* mapping = nullptr,
                   std::uint64_t mapped_size = 0);

// The plan for the `size` bytes (at least 1) of a regular file from `offset`
// on, read with pread, standing at `whole_offset` of the whole input.
ScanPlan plan_range(const ScanSettings& settings, std::uint64_t offset, std::uint64_t size,
                    std::uint64_t whole_offset = 0);

}  // namespace rngscan
