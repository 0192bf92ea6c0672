#include "scan/positional_feeder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "input/block_read.h"
#include "scan/aligned_blocks.h"
#include "scan/bus_error_guard.h"
#include "scan/piece_scan.h"
#include "scan/piece_sequencer.h"
#include "scan/worker_threads.h"

namespace rngscan {

namespace {

// A range is read in blocks that stay in the core's L2 cache from the copy
// to the kernels that read it.
constexpr std::size_t READ_BLOCK_SIZE = std::size_t{256} << 10;
// Room before a block for the bytes before its range, keeping the block
// itself on a cache line.
constexpr std::size_t LEAD_ROOM = 64;

// Ranges taken and not yet put back, per thread: one being scanned and one
// scanned while a slower one before it is not.
constexpr unsigned RANGES_IN_FLIGHT_PER_THREAD = 2;

struct RangeWalk {
    int fd;
    const ScanPlan& plan;
    ScanSink& sink;
    PieceSequencer& sequencer;
};

// Reads `length` bytes at `offset` whole; false when the file ends first or
// a read fails, with the read's errno in `error` (0 for an early end).
bool read_at(int fd, std::uint8_t* into, std::size_t length, std::uint64_t offset, int& error) {
    const std::ptrdiff_t n = read_full_block_at(fd, into, length, offset);
    if (n < 0) {
        error = errno;
        return false;
    }
    return static_cast<std::size_t>(n) == length;
}

// A range read block by block. The first read also takes the bytes before
// the range that its scan goes on from.
// Through the mapping, the blocks are the mapping's bytes in place.
bool scan_range(const RangeWalk& walk, std::uint8_t* block, PieceResult& range, int& error) {
    const ScanPlan& plan = walk.plan;
    PieceScanner scanner(range, plan.bit_mode, walk.sink, *plan.kernels, plan.whole_offset);
    const std::uint64_t end = range.begin + range.length;
    for (std::uint64_t position = range.begin; position < end;) {
        const std::uint64_t length = std::min<std::uint64_t>(READ_BLOCK_SIZE, end - position);
        const bool first = position == range.begin;
        const std::uint64_t lead = first ? piece_lead(range.begin) : 0;
        if (plan.mapping != nullptr) {
            block = const_cast<std::uint8_t*>(plan.mapping + plan.offset + position);
        } else if (!read_at(walk.fd, block - lead, static_cast<std::size_t>(length + lead),
                            plan.offset + position - lead, error)) {
            return false;
        }
        if (first) {
            scanner.start(block, length);
        } else {
            scanner.next(block, length);
        }
        position += length;
    }
    scanner.finish();
    return true;
}

// Takes ranges until none is left or the scan has failed, reading each into
// `block` (none through the mapping), and hands each range's end to
// `scanned` once it is scanned.
template <typename Scanned>
void take_ranges(RangeWalk& walk, std::uint8_t* block, Scanned scanned) {
    const std::uint64_t size = walk.plan.size;
    const std::uint64_t range_size = std::max<std::uint64_t>(walk.plan.range_size, 1);
    for (;;) {
        const auto ticket = walk.sequencer.take_next([&](std::uint64_t begin) {
            for (const RangeStep& step : walk.plan.lead_in) {
                if (begin < step.until) {
                    return std::min({step.size, step.until - begin, size - begin});
                }
            }
            return std::min(range_size, size - begin);
        });
        if (!ticket) {
            return;
        }
        int error = 0;
        if (!scan_range(walk, block, *ticket->result, error)) {
            walk.sequencer.fail(error);
            return;
        }
        scanned(ticket->result->begin + ticket->result->length);
        walk.sequencer.done(ticket->index);
    }
}

// One worker's share, on whichever thread runs it.
void run_worker(void* walk_context, unsigned /*index*/) {
    RangeWalk& walk = *static_cast<RangeWalk*>(walk_context);
    const AlignedBytes block = allocate_aligned(LEAD_ROOM + READ_BLOCK_SIZE);
    if (!block) {
        walk.sequencer.fail(ENOMEM);
        return;
    }
    take_ranges(walk, block.get() + LEAD_ROOM, [](std::uint64_t) {});
}

// Gives back the pages the walk has scanned, a window at a time. Only whole
// pages inside the region are given back: a page that also holds bytes before
// the region, or bytes not scanned yet, is kept. A fault maps more than its
// own page (the pages around it, or the whole large folio of the page cache it
// falls in, up to 2 MiB), so the first faults in a window may map the last
// pages of the window before once more; each call therefore gives back the
// window before again, which covers them while windows are longer than that.
class ScannedPages {
  public:
    explicit ScannedPages(const std::uint8_t* region) : page_(page_size()) {
        released_ = previous_ = round_up(reinterpret_cast<std::uintptr_t>(region));
    }

    void release_before(const std::uint8_t* end) {
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page_ - 1);
        if (last > previous_) {
            madvise(reinterpret_cast<void*>(previous_), last - previous_, MADV_DONTNEED);
        }
        if (last > released_) {
            previous_ = released_;
            released_ = last;
        }
    }

  private:
    static std::uintptr_t page_size() {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::uintptr_t>(size) : FALLBACK_PAGE_SIZE;
    }
    std::uintptr_t round_up(std::uintptr_t address) const {
        return (address + page_ - 1) & ~(page_ - 1);
    }

    static constexpr std::uintptr_t FALLBACK_PAGE_SIZE = 4096;
    std::uintptr_t page_;
    std::uintptr_t previous_ = 0;  // where the last window given back starts
    std::uintptr_t released_ = 0;  // the pages before this are given back
};

// The one worker over the mapping: guarded, since a file that shrinks under
// it faults on the pages past its new end. Nothing here needs destroying
// where a read may fault.
void walk_mapping(void* walk_context) {
    RangeWalk& walk = *static_cast<RangeWalk*>(walk_context);
    const std::uint8_t* const start = walk.plan.mapping;
    ScannedPages pages(start);
    // The next range goes on from the bytes before it: their page is kept.
    take_ranges(walk, nullptr, [&](std::uint64_t end) {
        pages.release_before(start + walk.plan.offset + end - piece_lead(end));
    });
}

}  // namespace

// The kernel reads ahead of each range's reads; sequential advice lets it
// read further. The descriptor is left standing at the file's end, as a read
// to the end would leave it.
bool feed_positional(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control,
                     Accumulators& acc, int& read_error) {
    const std::uint64_t range_size = std::max<std::uint64_t>(plan.range_size, 1);
    const std::uint64_t range_count = (plan.size + range_size - 1) / range_size;
    const auto threads =
        static_cast<unsigned>(std::clamp<std::uint64_t>(range_count, 1, plan.threads));
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // On the heap: the calls below must fit a 16 KiB stack limit.
    const auto sequencer =
        std::make_unique<PieceSequencer>(threads * RANGES_IN_FLIGHT_PER_THREAD, sink, control);
    RangeWalk walk{fd, plan, sink, *sequencer};
    if (plan.mapping != nullptr) {
        const BusErrorGuard guard(plan.mapping, plan.offset + plan.size);
        if (!run_guarded(walk_mapping, &walk)) {
            sequencer->fail();
        }
    } else {
        WorkerThreads workers;
        workers.start(threads - 1, run_worker, &walk);
        run_worker(&walk, 0);
    }
    lseek(fd, static_cast<off_t>(plan.offset + plan.size), SEEK_SET);
    if (sequencer->failed()) {
        read_error = sequencer->failure_error();
        return false;
    }
    sequencer->finish(acc);
    return true;
}

}  // namespace rngscan
