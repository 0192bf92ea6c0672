/*
 * Splits a file span into equal ranges, the final one possibly shorter, that workers claim from a
 * shared counter, read with pread and add to accumulators of their own. Sums and counts do not
 * depend on which worker took which range, so they are simply added up once the threads are done.
 * What does depend on order, the first sample, last sample and unfinished Monte Carlo group, is
 * taken from the worker that held that end of the input. One failed read or allocation makes the
 * whole scan fail.
 */
#include "scan/parallel_scan.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "scan/aligned_blocks.h"
#include "scan/scan_buffer.h"
#include "scan/worker_threads.h"

namespace rngscan {

namespace {

// A range is read in blocks that stay in the core's L2 cache from the copy
// to the kernels that read it.
constexpr std::size_t READ_BLOCK_SIZE = std::size_t{256} << 10;

// Shared by the workers, which write only the two atomics here and their own entry of `parts`.
struct RangeWalk {
    const RangeSource& source;
    bool bit_mode;
    std::uint64_t range_size;
    std::uint64_t range_count;
    std::vector<WorkerPart>& parts;
    std::atomic<std::uint64_t> next_range{0};
    std::atomic<bool> failed{false};
};

// Reads `length` bytes at `offset` whole; false when the file ends first or
// a read fails.
bool read_at(int fd, std::uint8_t* into, std::size_t length, std::uint64_t offset) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (length > 0) {
        const ssize_t n = pread(fd, into, length, static_cast<off_t>(offset));
        if (n > 0) {
            into += n;
            length -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// A range read block by block. The first read of a range that does not
// start the input also takes the byte before it, for last_sample.
bool scan_range(const RangeWalk& walk, std::uint8_t* block, Accumulators& acc, std::uint64_t begin,
                std::uint64_t end) {
    const RangeSource& source = walk.source;
    for (std::uint64_t position = begin; position < end;) {
        const bool first = position == begin;
        // The extra byte takes room in the block: a later range's first read brings 262143 new
        // bytes, the following ones up to 262144.
        const std::uint64_t lead = first && begin > 0 ? 1 : 0;
        const std::uint64_t length =
            std::min<std::uint64_t>(READ_BLOCK_SIZE - lead, end - position);
        if (!read_at(source.fd, block, static_cast<std::size_t>(length + lead),
                     source.offset + position - lead)) {
            return false;
        }
        if (first) {
            // At the input's start there is no byte before, and `scan_part` ignores block[0] as
            // `before`.
            scan_part(acc, block + lead, length, begin == 0, block[0], walk.bit_mode);
        } else {
            acc.total_samples += length * (walk.bit_mode ? 8 : 1);
            scan_buffer(acc, block, length, walk.bit_mode);
        }
        position += length;
    }
    return true;
}

// One worker's share, on whichever thread runs it: ranges until none is
// left or a worker has failed.
void run_worker(void* walk_context, unsigned index) {
    RangeWalk& walk = *static_cast<RangeWalk*>(walk_context);
    WorkerPart& part = walk.parts[index];
    const AlignedBytes block = allocate_aligned(READ_BLOCK_SIZE);
    if (!block) {
        walk.failed.store(true, std::memory_order_relaxed);
        return;
    }
    while (!walk.failed.load(std::memory_order_relaxed)) {
        // The atomic increment hands each range to one worker, and a worker's ranges come in
        // rising order.
        const std::uint64_t range = walk.next_range.fetch_add(1, std::memory_order_relaxed);
        if (range >= walk.range_count) {
            return;
        }
        const std::uint64_t begin = range * walk.range_size;
        const std::uint64_t end = std::min(begin + walk.range_size, walk.source.size);
        if (!scan_range(walk, block.get(), part.acc, begin, end)) {
            walk.failed.store(true, std::memory_order_relaxed);
            return;
        }
        // Ends as the worker's highest range, the one its last sample and open Monte Carlo group
        // come from.
        part.last_piece = range + 1;
    }
}

void merge_accumulators(Accumulators& whole, const Accumulators& part, bool part_holds_end) {
    whole.total_samples += part.total_samples;
    for (std::size_t v = 0; v < whole.counts.size(); ++v) {
        whole.counts[v] += part.counts[v];
    }
    whole.sum += part.sum;
    whole.sum_squares += part.sum_squares;
    whole.sum_products += part.sum_products;
    whole.mc_points += part.mc_points;
    whole.mc_inside += part.mc_inside;
    // Negative except in the part that scanned the input's first byte.
    if (part.first_sample >= 0) {
        whole.first_sample = part.first_sample;
    }
    // Only one open group survives the merge, so totals equal a single pass only if the other
    // ranges end on whole groups.
    if (part_holds_end) {
        whole.last_sample = part.last_sample;
        whole.mc_group = part.mc_group;
        whole.mc_fill = part.mc_fill;
    }
}

}  // namespace

void scan_part(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool starts_input,
               std::uint8_t before, bool bit_mode) {
    std::uint64_t skip = 0;
    if (starts_input) {
        add_first_sample(acc, data[0], bit_mode);
        skip = 1;
    } else {
        // Replaces what the worker's previous range left, so the product across the boundary is
        // counted once, by the range after it. In bit mode a byte's last sample is bit 7: 0x80
        // gives 1.
        acc.last_sample = bit_mode ? std::uint32_t{before} >> 7 : std::uint32_t{before};
    }
    acc.total_samples += (length - skip) * (bit_mode ? 8 : 1);
    scan_buffer(acc, data + skip, length - skip, bit_mode);
}

void merge_parts(Accumulators& whole, const std::vector<WorkerPart>& parts) {
    // Range numbers are unique, so the highest marks the worker that scanned the input's end.
    const auto end_holder = std::max_element(
        parts.begin(), parts.end(),
        [](const WorkerPart& a, const WorkerPart& b) { return a.last_piece < b.last_piece; });
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        merge_accumulators(whole, part->acc, part == end_holder);
    }
}

bool scan_ranges(const RangeSource& source, Accumulators& acc, bool bit_mode,
                 const RangePlan& plan) {
    if (source.size == 0) {
        return true;
    }
    // Rounded up: 10 bytes in ranges of 4 make 3, the last holding 2 bytes.
    const std::uint64_t range_count = (source.size + plan.range_size - 1) / plan.range_size;
    // No more workers than ranges: those 3 ranges with 8 threads allowed use 3.
    const auto threads =
        static_cast<unsigned>(std::clamp<std::uint64_t>(range_count, 1, plan.threads));
    std::vector<WorkerPart> parts(threads);
    RangeWalk walk{source, bit_mode, plan.range_size, range_count, parts};
    {
        // The threads use `walk` and `parts` from this stack frame, so they must have ended when
        // this scope closes, before the results are read.
        WorkerThreads workers;
        workers.start(threads - 1, run_worker, &walk);
        run_worker(&walk, 0);
    }
    // On failure `acc` is left untouched, as parts are merged only after this check.
    if (walk.failed.load()) {
        return false;
    }
    merge_parts(acc, parts);
    return true;
}

}  // namespace rngscan
