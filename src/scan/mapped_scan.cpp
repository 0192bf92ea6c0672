#include "scan/mapped_scan.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "scan/accumulators.h"
#include "scan/bus_error_guard.h"
#include "scan/scan_buffer.h"
#include "scan/scan_control.h"

namespace rngscan {

namespace {

// Used when physical memory cannot be queried. Any length gives the same
// accumulators; this one is a quarter of a small 4 GiB machine.
constexpr std::uint64_t FALLBACK_CHUNK_SIZE = std::uint64_t{1} << 30;

// A quarter of physical memory, rounded up to a multiple of 32.
std::uint64_t mapped_chunk_size() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return FALLBACK_CHUNK_SIZE;
    }
    const std::uint64_t memory =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    const std::uint64_t chunk = (memory / 4 + 31) & ~std::uint64_t{31};
    return chunk == 0 ? FALLBACK_CHUNK_SIZE : chunk;
}

// The stretch of the mapping scanned before its pages are given back: the
// resident set stays near one window at any file size. Longer than the
// largest folio of the page cache (see ScannedPages), and long enough that the
// calls stay few. Any length gives the same accumulators, and from 2 to
// 128 MiB the scan of a cached file takes the same time.
constexpr std::uint64_t WINDOW_SIZE = std::uint64_t{32} << 20;

// Reading ahead is left to the kernel, told by the sequential advice of
// open_input: its read-ahead fills the page cache in large folios and runs on
// while the kernels scan. Asking for the next window with MADV_WILLNEED here
// made a cold scan slower (the advice waits for much of its reading, in single
// pages, which later scans then map page by page), and MADV_POPULATE_READ made
// a cached scan no faster.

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

// Buffers end at every chunk end and every window end. Chunks count from byte
// 1, after the first sample; windows from byte 0, the start of the mapping, so
// that a mapping's windows are whole pages.
void walk_windows(InputSource& region, Accumulators& acc, bool bit_mode, std::uint64_t chunk_size,
                  std::uint64_t window_size, AlongInput* along) {
    const std::uint8_t* const start = region.cursor;
    const std::uint64_t size = region.remaining;
    const std::uint64_t samples_per_byte = bit_mode ? 8 : 1;
    ScannedPages scanned(start);
    add_first_sample(acc, start[0], bit_mode);
    std::uint64_t offset = 1;
    std::uint64_t chunk_left = chunk_size;
    while (offset < size) {
        const std::uint64_t end =
            offset + std::min(size - offset, window_size - offset % window_size);
        while (offset < end) {
            const std::uint64_t length = std::min(end - offset, chunk_left);
            acc.total_samples += length * samples_per_byte;
            scan_buffer(acc, start + offset, length, bit_mode);
            offset += length;
            chunk_left -= length;
            if (chunk_left == 0) {
                chunk_left = chunk_size;
            }
        }
        scanned.release_before(start + end);
        scan_control.bytes_read.store(end, std::memory_order_relaxed);
        if (scan_control.stop.load(std::memory_order_relaxed)) {
            break;
        }
        if (scan_control.snapshot.exchange(false, std::memory_order_relaxed) && along != nullptr) {
            along->reach_prefix(acc, nullptr, end);
        }
    }
    region.cursor = start + offset;
    region.remaining = size - offset;
}

struct Walk {
    InputSource& region;
    Accumulators& acc;
    bool bit_mode;
    std::uint64_t chunk_size;
    std::uint64_t window_size;
    AlongInput* along;
};

void run_walk(void* walk) {
    const Walk& w = *static_cast<const Walk*>(walk);
    walk_windows(w.region, w.acc, w.bit_mode, w.chunk_size, w.window_size, w.along);
}

}  // namespace

bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode, AlongInput* along) {
    return scan_mapped_input(region, acc, bit_mode, mapped_chunk_size(), WINDOW_SIZE, along);
}

bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode,
                       std::uint64_t chunk_size) {
    return scan_mapped_input(region, acc, bit_mode, chunk_size, WINDOW_SIZE);
}

bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode,
                       std::uint64_t chunk_size, std::uint64_t window_size, AlongInput* along) {
    // A file that shrinks under its mapping faults on the pages past its new
    // end; the guard ends the walk there.
    const BusErrorGuard guard(region.cursor, region.remaining);
    Walk walk{region, acc, bit_mode, chunk_size, window_size, along};
    return run_guarded(run_walk, &walk);
}

}  // namespace rngscan
