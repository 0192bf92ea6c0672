#include "scan/parallel_scan.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "scan/aligned_blocks.h"
#include "scan/bus_error_guard.h"
#include "scan/scan_buffer.h"
#include "scan/worker_threads.h"

namespace rngscan {

namespace {

// A pread range is read in blocks that stay in the core's L2 cache from the
// copy to the kernels that read it.
constexpr std::size_t READ_BLOCK_SIZE = std::size_t{256} << 10;

// What one worker gathers, on cache lines of its own.
struct alignas(64) WorkerPart {
    Accumulators acc{};
    // The last range the worker scanned, plus one (0: none). Ranges are taken
    // in increasing order, so a worker's last range is its largest.
    std::uint64_t last_range = 0;
};

struct RangeWalk {
    const RangeSource& source;
    bool bit_mode;
    std::uint64_t range_size;
    std::uint64_t range_count;
    std::vector<WorkerPart>& parts;
    std::atomic<std::uint64_t> next_range{0};
    std::atomic<bool> failed{false};
};

struct WorkerContext {
    RangeWalk* walk;
    unsigned index;
    std::uint8_t* block;  // the pread block, null for a mapping
};

// Gives back the mapped range's whole pages: the range starts on a page, and
// a part page at its end is kept.
void release_pages(const std::uint8_t* begin, std::uint64_t length) {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) {
        return;
    }
    const std::uint64_t whole =
        length / static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(page);
    if (whole > 0) {
        madvise(const_cast<std::uint8_t*>(begin), whole, MADV_DONTNEED);
    }
}

// Reads `length` bytes at `offset` whole; false when the file ends first or
// a read fails.
bool read_at(int fd, std::uint8_t* into, std::size_t length, std::uint64_t offset) {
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

// A range read with pread block by block. The first read of a range that
// does not start the input also takes the byte before it, for last_sample.
bool scan_read_range(const WorkerContext& w, Accumulators& acc, std::uint64_t begin,
                     std::uint64_t end) {
    const RangeSource& source = w.walk->source;
    std::uint64_t position = begin;
    std::uint8_t before = 0;
    bool first = true;
    while (position < end) {
        const std::uint64_t lead = first && begin > 0 ? 1 : 0;
        const std::uint64_t length =
            std::min<std::uint64_t>(READ_BLOCK_SIZE - lead, end - position);
        if (!read_at(source.fd, w.block, static_cast<std::size_t>(length + lead),
                     source.offset + position - lead)) {
            return false;
        }
        if (first) {
            before = w.block[0];
            scan_part(acc, w.block + lead, length, begin == 0, before, w.walk->bit_mode);
        } else {
            acc.total_samples += length * (w.walk->bit_mode ? 8 : 1);
            scan_buffer(acc, w.block, length, w.walk->bit_mode);
        }
        first = false;
        position += length;
    }
    return true;
}

void scan_mapped_range(const WorkerContext& w, Accumulators& acc, std::uint64_t begin,
                       std::uint64_t end) {
    const std::uint8_t* data = w.walk->source.mapped;
    scan_part(acc, data + begin, end - begin, begin == 0, begin > 0 ? data[begin - 1] : 0,
              w.walk->bit_mode);
    release_pages(data + begin, end - begin);
}

// Takes ranges until none is left or a worker has failed.
void take_ranges(WorkerContext& w) {
    RangeWalk& walk = *w.walk;
    WorkerPart& part = walk.parts[w.index];
    Accumulators& acc = part.acc;
    while (!walk.failed.load(std::memory_order_relaxed)) {
        const std::uint64_t range = walk.next_range.fetch_add(1, std::memory_order_relaxed);
        if (range >= walk.range_count) {
            return;
        }
        const std::uint64_t begin = range * walk.range_size;
        const std::uint64_t end = std::min(begin + walk.range_size, walk.source.size);
        if (walk.source.mapped != nullptr) {
            scan_mapped_range(w, acc, begin, end);
        } else if (!scan_read_range(w, acc, begin, end)) {
            walk.failed.store(true, std::memory_order_relaxed);
            return;
        }
        part.last_range = range + 1;
    }
}

void run_take_ranges(void* context) {
    take_ranges(*static_cast<WorkerContext*>(context));
}

// One worker's share, on whichever thread runs it. A mapped read of a page
// past the file's new end faults; the guard ends this worker there.
void run_worker(void* walk_context, unsigned index) {
    RangeWalk& walk = *static_cast<RangeWalk*>(walk_context);
    WorkerContext w{&walk, index, nullptr};
    if (walk.source.mapped != nullptr) {
        if (!run_guarded(run_take_ranges, &w)) {
            walk.failed.store(true, std::memory_order_relaxed);
        }
        return;
    }
    const AlignedBytes block = allocate_aligned(READ_BLOCK_SIZE);
    if (!block) {
        walk.failed.store(true, std::memory_order_relaxed);
        return;
    }
    w.block = block.get();
    take_ranges(w);
}

}  // namespace

void scan_part(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool starts_input,
               std::uint8_t before, bool bit_mode) {
    std::uint64_t skip = 0;
    if (starts_input) {
        add_first_sample(acc, data[0], bit_mode);
        skip = 1;
    } else {
        acc.last_sample = bit_mode ? std::uint32_t{before} >> 7 : std::uint32_t{before};
    }
    acc.total_samples += (length - skip) * (bit_mode ? 8 : 1);
    scan_buffer(acc, data + skip, length - skip, bit_mode);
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
    if (part.first_sample >= 0) {
        whole.first_sample = part.first_sample;
    }
    if (part_holds_end) {
        whole.last_sample = part.last_sample;
        whole.mc_group = part.mc_group;
        whole.mc_fill = part.mc_fill;
    }
}

bool scan_ranges(const RangeSource& source, Accumulators& acc, bool bit_mode,
                 const RangePlan& plan) {
    if (source.size == 0) {
        return true;
    }
    const std::uint64_t range_count = (source.size + plan.range_size - 1) / plan.range_size;
    const unsigned threads =
        static_cast<unsigned>(std::clamp<std::uint64_t>(range_count, 1, plan.threads));
    std::vector<WorkerPart> parts(threads);
    RangeWalk walk{source, bit_mode, plan.range_size, range_count, parts};
    {
        const std::unique_ptr<BusErrorGuard> guard(
            source.mapped != nullptr ? new BusErrorGuard(source.mapped, source.size) : nullptr);
        WorkerThreads workers;
        workers.start(threads - 1, run_worker, &walk);
        run_worker(&walk, 0);
        workers.join();
    }
    if (walk.failed.load()) {
        return false;
    }
    const auto end_holder = std::max_element(
        parts.begin(), parts.end(),
        [](const WorkerPart& a, const WorkerPart& b) { return a.last_range < b.last_range; });
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        merge_accumulators(acc, part->acc, part == end_holder);
    }
    return true;
}

}  // namespace rngscan
