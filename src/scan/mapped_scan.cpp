#include "scan/mapped_scan.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>

#include "scan/accumulators.h"
#include "scan/scan_buffer.h"

namespace rngscan {

namespace {

// Used when physical memory cannot be queried. Any length gives the same
// accumulators; this one is a quarter of a small 4 GiB machine, so the passes
// the kernels make over one chunk still find it in memory, and the per-chunk
// cost stays negligible.
constexpr std::uint64_t FALLBACK_CHUNK_SIZE = std::uint64_t{1} << 30;

// A quarter of physical memory, rounded up to a multiple of 32: it bounds the
// stretch of the mapping that the kernels' successive passes cover.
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

void walk_chunks(InputSource& region, Accumulators& acc, bool bit_mode, std::uint64_t chunk_size) {
    const std::uint8_t first = region.cursor[0];
    region.cursor += 1;
    add_first_sample(acc, first, bit_mode);
    region.remaining -= 1;
    acc.total_samples += region.remaining * (bit_mode ? 8 : 1);
    while (region.remaining > chunk_size) {
        scan_buffer(acc, region.cursor, chunk_size, bit_mode);
        region.cursor += chunk_size;
        region.remaining -= chunk_size;
    }
    if (region.remaining > 0) {
        scan_buffer(acc, region.cursor, region.remaining, bit_mode);
    }
}

// A file that shrinks under its mapping raises SIGBUS on the first read of a
// page past its new end. While the walk runs, such a fault inside the mapped
// range jumps back out of the walk; any other SIGBUS goes to the disposition
// that was there before. The handler only reads lock-free atomics, calls
// sigaction and raise, and jumps out of plain kernel code: all of it is
// async-signal-safe.
sigjmp_buf bus_error_exit;
std::atomic<std::uintptr_t> mapped_begin{0};
std::atomic<std::uintptr_t> mapped_end{0};
struct sigaction previous_bus_action {};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);

extern "C" void on_bus_error(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR && address >= mapped_begin.load() &&
        address < mapped_end.load()) {
        siglongjmp(bus_error_exit, 1);
    }
    sigaction(SIGBUS, &previous_bus_action, nullptr);
    if (info->si_code <= 0) {
        raise(SIGBUS);  // sent, not a fault: pass it on once we return
    }
    // A fault repeats when the access is retried on return.
}

// The jump target lives in a frame of its own, so no local object of the
// caller is changed between sigsetjmp and the jump.
bool walk_guarded(InputSource& region, Accumulators& acc, bool bit_mode, std::uint64_t chunk_size) {
    if (sigsetjmp(bus_error_exit, 1) != 0) {
        return false;
    }
    walk_chunks(region, acc, bit_mode, chunk_size);
    return true;
}

}  // namespace

bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode) {
    return scan_mapped_input(region, acc, bit_mode, mapped_chunk_size());
}

bool scan_mapped_input(InputSource& region, Accumulators& acc, bool bit_mode,
                       std::uint64_t chunk_size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(region.cursor);
    mapped_begin.store(begin);
    mapped_end.store(begin + region.remaining);
    struct sigaction guard {};
    guard.sa_sigaction = on_bus_error;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGBUS, &guard, &previous_bus_action);
    const bool complete = walk_guarded(region, acc, bit_mode, chunk_size);
    sigaction(SIGBUS, &previous_bus_action, nullptr);
    mapped_begin.store(0);
    mapped_end.store(0);
    return complete;
}

}  // namespace rngscan
