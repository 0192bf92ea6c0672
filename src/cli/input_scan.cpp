#include "cli/input_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "scan/mapped_scan.h"
#include "scan/parallel_scan.h"
#include "scan/pipe_scan.h"
#include "scan/stream_scan.h"

namespace rngscan {

namespace {

// Below this many bytes a scan takes about as long as starting threads and
// splitting the work, so one thread scans it alone.
constexpr std::uint64_t PARALLEL_MIN_SIZE = std::uint64_t{4} << 20;

// Small enough that the threads share out the last ranges evenly and that a
// mapped range's pages, given back once it is scanned, stay few; large
// enough that taking a range costs nothing beside scanning it.
constexpr std::uint64_t RANGE_SIZE = RANGE_ALIGNMENT;

// A regular file behind a stream (standard input redirected from one, or a
// named file that was not mapped) is read in ranges with pread from where
// the stream stands, and left standing at its end, as a read to the end
// would leave it. The kernel reads ahead of each range's reads; sequential
// advice lets it read further. Returns false for a stream that is not such a
// file.
bool scan_regular_stream(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                         bool& complete) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || status.st_size - offset < static_cast<off_t>(PARALLEL_MIN_SIZE)) {
        return false;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto start = static_cast<std::uint64_t>(offset);
    const auto size = static_cast<std::uint64_t>(status.st_size) - start;
    complete = scan_ranges(RangeSource{nullptr, fd, start, size}, acc, bit_mode,
                           RangePlan{threads, RANGE_SIZE});
    lseek(fd, status.st_size, SEEK_SET);
    return true;
}

}  // namespace

bool scan_input(InputSource& source, Accumulators& acc, bool bit_mode, unsigned threads) {
    if (source.cursor != nullptr) {
        if (threads > 1 && source.remaining >= PARALLEL_MIN_SIZE) {
            const bool complete = scan_ranges(RangeSource{source.cursor, -1, 0, source.remaining},
                                              acc, bit_mode, RangePlan{threads, RANGE_SIZE});
            source.cursor += source.remaining;
            source.remaining = 0;
            return complete;
        }
        return scan_mapped_input(source, acc, bit_mode);
    }
    const int fd = fileno(source.stream);
    if (threads > 1) {
        bool complete = false;
        if (scan_regular_stream(fd, acc, bit_mode, threads, complete)) {
            std::fclose(source.stream);
            return complete;
        }
    }
    enlarge_pipe(fd);
    struct stat status {};
    if (threads > 1 && fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        const bool complete = scan_stream_parallel(fd, acc, bit_mode, threads);
        std::fclose(source.stream);
        return complete;
    }
    return scan_stream(source.stream, acc, bit_mode);
}

}  // namespace rngscan
