#include "cli/input_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "scan/mapped_scan.h"
#include "scan/parallel_scan.h"
#include "scan/pipe_scan.h"
#include "scan/stream_scan.h"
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

// Reports along the input and the test counts are put together from pieces
// in input order, which only the ordered paths (ranges, or a reader) do.
bool reports_along(AlongInput* along) {
    return along != nullptr && (along->segment_size() != 0 || along->doublings() ||
                                along->whole_test_counts() != nullptr);
}

std::uint64_t thread_shares(std::uint64_t size, bool bit_mode) {
    return size / (bit_mode ? BIT_MODE_THREAD_SHARE : BYTE_MODE_THREAD_SHARE);
}

// Ranges are whole groups of 64 KiB (a multiple of the Monte Carlo group and
// of the page), a few per thread so that the threads share out the last ones
// evenly, and at most MAX_RANGE_SIZE: taking a range costs nothing beside
// scanning that much.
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

std::array<RangeStep, 2> tests_lead_in(std::uint64_t range_size) {
    const std::uint64_t matrix_bytes = std::uint64_t{RANK_LARGE_SIZE} * RANK_LARGE_SIZE / 8;
    return {RangeStep{RANK_BYTES, std::min(range_size, matrix_bytes)},
            RangeStep{BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES,
                      std::min(range_size, BIRTHDAY_RANGE_SIZE)}};
}

// A pseudo-file (under /sys, say) gives a page as its size, whatever its
// length, and holds no blocks: ranges cut from that size would end early, so
// it is read as a stream. A file of holes alone of a page or less is too,
// with the same report; a larger one reads as zeros to its size.
bool size_is_length(const struct stat& status) {
    return status.st_blocks > 0 || status.st_size > sysconf(_SC_PAGESIZE);
}

// A regular file (named, or standard input redirected from one) is read in
// ranges with pread from where its descriptor stands, and left standing at
// its end, as a read to the end would leave it. The kernel reads ahead of
// each range's reads; sequential advice lets it read further. Returns false,
// reading nothing, for anything but such a file large enough for threads.
bool scan_regular_file(int fd, Accumulators& acc, bool bit_mode, unsigned thread_setting,
                       AlongInput* along, bool& complete) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset >= status.st_size || !size_is_length(status)) {
        return false;
    }
    const auto start = static_cast<std::uint64_t>(offset);
    const auto size = static_cast<std::uint64_t>(status.st_size) - start;
    const std::uint64_t shares = thread_shares(size, bit_mode);
    // Reports along the input need the ordered ranges even on one thread.
    const bool ordered = reports_along(along);
    if (shares < MIN_THREAD_SHARES && !ordered) {
        return false;
    }
    const auto threads = static_cast<unsigned>(std::clamp<std::uint64_t>(
        resolve_thread_count(thread_setting), 1, std::max<std::uint64_t>(shares, 1)));
    if (threads == 1 && !ordered) {
        return false;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    RangePlan plan{threads, read_range_size(size, threads)};
    if (along != nullptr && along->whole_test_counts() != nullptr) {
        plan.lead_in = tests_lead_in(plan.range_size);
    }
    complete = scan_ranges(RangeSource{fd, start, size}, acc, bit_mode, plan, along);
    lseek(fd, status.st_size, SEEK_SET);
    return true;
}

bool is_regular_file(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool scan_input(InputSource& source, Accumulators& acc, bool bit_mode, unsigned threads,
                AlongInput* along) {
    if (reports_along(along)) {
        // A regular file that shows no size (a pseudo-file) is read as a stream.
        bool complete = false;
        if (scan_regular_file(source.fd, acc, bit_mode, threads, along, complete)) {
            return complete;
        }
        enlarge_pipe(source.fd);
        return scan_stream_parallel(source.fd, acc, bit_mode, threads, along);
    }
    if (threads == 1) {
        if (source.cursor != nullptr) {
            return scan_mapped_input(source, acc, bit_mode, along);
        }
        enlarge_pipe(source.fd);
        return scan_descriptor(source.fd, acc, bit_mode, along);
    }
    // A mapped file is read with pread when threads scan it: as fast as
    // through the mapping when its cached pages are large, faster when they
    // are small (a file just written) or not cached at all, and the resident
    // set stays the threads' blocks at any file size.
    bool complete = false;
    if (scan_regular_file(source.fd, acc, bit_mode, threads, along, complete)) {
        return complete;
    }
    if (source.cursor != nullptr) {
        return scan_mapped_input(source, acc, bit_mode, along);
    }
    if (!is_regular_file(source.fd)) {
        enlarge_pipe(source.fd);
        return scan_stream_parallel(source.fd, acc, bit_mode, threads, along);
    }
    return scan_descriptor(source.fd, acc, bit_mode, along);
}

}  // namespace rngscan
