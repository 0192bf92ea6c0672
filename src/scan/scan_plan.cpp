#include "scan/scan_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "scan/test_counts.h"
#include "scan/thread_count.h"

namespace rngscan {

namespace {

// Starting and joining a thread costs about as much as scanning a share of
// this many bytes (bit mode scans faster, so its threads need more), measured
// on files of 4 to 64 MiB: an input gets no more threads than it has shares,
// and one of fewer than MIN_THREAD_SHARES is scanned by one thread alone.
constexpr std::uint64_t BYTE_MODE_THREAD_SHARE = std::uint64_t{2} << 20;
constexpr std::uint64_t BIT_MODE_THREAD_SHARE = std::uint64_t{4} << 20;
constexpr std::uint64_t MIN_THREAD_SHARES = 3;

unsigned positional_threads(std::uint64_t size, const ScanSettings& settings) {
    const std::uint64_t shares =
        size / (settings.bit_mode ? BIT_MODE_THREAD_SHARE : BYTE_MODE_THREAD_SHARE);
    if (shares < MIN_THREAD_SHARES) {
        return 1;
    }
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(resolve_thread_count(settings.threads), 1, shares));
}

// Ranges are whole groups of 64 KiB (a multiple of the Monte Carlo group and
// of the page), a few per thread so that the threads share out the last ones
// evenly, and at most MAX_RANGE_SIZE.
constexpr std::uint64_t READ_RANGE_UNIT = std::uint64_t{MC_GROUP_SIZE} << 16;
constexpr std::uint64_t RANGES_PER_THREAD = 4;

std::uint64_t read_range_size(std::uint64_t size, unsigned threads) {
    const std::uint64_t share = size / (std::uint64_t{threads} * RANGES_PER_THREAD);
    return std::clamp(share / READ_RANGE_UNIT * READ_RANGE_UNIT, READ_RANGE_UNIT, MAX_RANGE_SIZE);
}

// The test counts rank whole matrices and sort birthday blocks at the
// input's start, a few milliseconds a range beyond its scan: held up there, a
// range would hold back every range after it (the sequencer lets only so
// many out ahead). Ranges of one large matrix, then of a MiB, share that work
// out among the threads.
constexpr std::uint64_t BIRTHDAY_RANGE_SIZE = std::uint64_t{1} << 20;

// The steps are at offsets of the whole input. A part that begins among the
// matrices or blocks first takes a range up to the next one's start, so that
// its ranges hold whole ones as an input's do: one cut by every range would
// be worked out where the ranges are put together, one at a time.
std::array<RangeStep, 3> tests_lead_in(std::uint64_t range_size, std::uint64_t whole_offset) {
    const std::uint64_t matrix_bytes = std::uint64_t{RANK_LARGE_SIZE} * RANK_LARGE_SIZE / 8;
    const std::uint64_t birthday_bytes = BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES;
    const auto until = [&](std::uint64_t end) {
        return end > whole_offset ? end - whole_offset : 0;
    };
    const std::uint64_t unit = whole_offset < RANK_BYTES ? matrix_bytes : BIRTHDAY_BLOCK_BYTES;
    const std::uint64_t to_start =
        whole_offset < birthday_bytes ? (unit - whole_offset % unit) % unit : 0;
    return {RangeStep{to_start, std::max<std::uint64_t>(to_start, 1)},
            RangeStep{until(RANK_BYTES), std::min(range_size, matrix_bytes)},
            RangeStep{until(birthday_bytes), std::min(range_size, BIRTHDAY_RANGE_SIZE)}};
}

// A pseudo-file (under /sys, say) gives a page as its size, whatever its
// length, and holds no blocks: ranges cut from that size would end early, so
// it is read as a stream, to the real end of its bytes. A file of holes alone
// of a page or less is too, with the same report; a larger one reads as
// zeros to its size.
bool size_is_length(const struct stat& status) {
    return status.st_blocks > 0 || status.st_size > sysconf(_SC_PAGESIZE);
}

}  // namespace

ScanPlan plan_scan(int fd, const ScanSettings& settings, const std::uint8_t* mapping,
                   std::uint64_t mapped_size) {
    ScanPlan plan;
    plan.bit_mode = settings.bit_mode;
    plan.kernels = settings.kernels;
    struct stat status {};
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    // A file read to its end already (or empty) is left to a reader, which
    // finds its end at once; one whose size says nothing is read to its end.
    const bool positional = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && offset >= 0 &&
                            offset < status.st_size && size_is_length(status);
    if (!positional) {
        // A thread setting of 1 leaves the reader alone.
        plan.threads = settings.threads == 1 ? 1 : resolve_thread_count(settings.threads);
        return plan;
    }
    plan = plan_range(settings, static_cast<std::uint64_t>(offset),
                      static_cast<std::uint64_t>(status.st_size - offset));
    // One thread reads a mapped file in place, saving the copy a read makes
    // (a fifth of the time in byte mode). Threads read with pread: as fast as
    // through the mapping when its cached pages are large, faster when they
    // are small (a file just written) or not cached at all, and the resident
    // set stays the threads' blocks at any file size.
    if (plan.threads == 1 && mapping != nullptr &&
        mapped_size == static_cast<std::uint64_t>(status.st_size)) {
        plan.mapping = mapping;
    }
    return plan;
}

ScanPlan plan_range(const ScanSettings& settings, std::uint64_t offset, std::uint64_t size,
                    std::uint64_t whole_offset) {
    ScanPlan plan;
    plan.bit_mode = settings.bit_mode;
    plan.kernels = settings.kernels;
    plan.feeder = Feeder::positional;
    plan.offset = offset;
    plan.size = size;
    plan.whole_offset = whole_offset;
    plan.threads = positional_threads(plan.size, settings);
    plan.range_size = read_range_size(plan.size, plan.threads);
    if (settings.test_counts) {
        plan.lead_in = tests_lead_in(plan.range_size, whole_offset);
    }
    return plan;
}

}  // namespace rngscan
