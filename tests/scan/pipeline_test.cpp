#include "scan/pipeline.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/accumulators.h"
#include "input/pipe_size.h"
#include "scan/plans.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::random_bytes;

// A file in memory holding `bytes`.
class MemoryFile {
  public:
    explicit MemoryFile(const std::vector<std::uint8_t>& bytes) {
        fd_ = memfd_create("rngscan-test", 0);
        if (fd_ < 0 || (!bytes.empty() && write(fd_, bytes.data(), bytes.size()) !=
                                              static_cast<ssize_t>(bytes.size()))) {
            std::abort();
        }
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Seams between ranges fall after every length of range, so the byte before
// a seam and the one after take every pair of the contents; the one-bit
// patterns put a set bit 7 before a set bit 0 at every seam, or never.
std::vector<testing_support::NamedContent> seam_contents(std::size_t length) {
    std::vector<testing_support::NamedContent> kinds;
    kinds.push_back({"random", random_bytes(length, 3)});
    kinds.push_back({"all 0xFF", std::vector<std::uint8_t>(length, 0xFF)});
    std::vector<std::uint8_t> high_then_low(length);
    std::vector<std::uint8_t> low_then_high(length);
    for (std::size_t i = 0; i < length; ++i) {
        high_then_low[i] = i % 2 ? 0x01 : 0x80;
        low_then_high[i] = i % 2 ? 0x80 : 0x01;
    }
    kinds.push_back({"0x80, 0x01, ...", high_then_low});
    kinds.push_back({"0x01, 0x80, ...", low_then_high});
    return kinds;
}

// The bytes of a test input in a file, after `skipped` leading ones.
struct InputFile {
    InputFile(const std::vector<std::uint8_t>& bytes, std::size_t skipped_)
        : skipped(skipped_), size(bytes.size()), memory(with_lead(bytes, skipped_)) {}

    static std::vector<std::uint8_t> with_lead(const std::vector<std::uint8_t>& bytes,
                                               std::size_t lead) {
        std::vector<std::uint8_t> file(lead, 0xA5);
        file.insert(file.end(), bytes.begin(), bytes.end());
        return file;
    }

    std::size_t skipped;
    std::size_t size;
    MemoryFile memory;
};

::testing::AssertionResult ranges_scan_like(const Accumulators& expected, const InputFile& input,
                                            unsigned threads, std::uint64_t range_size,
                                            bool bit_mode) {
    Accumulators acc{};
    if (!scan_file_ranges(input.memory.fd(), input.skipped, input.size, acc, bit_mode, threads,
                          range_size)) {
        return ::testing::AssertionFailure() << "scan reported a read failure";
    }
    return same_accumulators(expected, acc);
}

// Lengths that leave the last range every remainder of a Monte Carlo group,
// ranges of one group and more, more threads than ranges, and inputs that
// start at the file's start or after a few bytes of it.
TEST(PositionalFeeder, RangesGiveTheAccumulatorsOfOneScan) {
    for (const bool bit_mode : {false, true}) {
        for (const std::size_t skipped : {0, 7}) {
            for (const std::uint64_t range_size : {6, 12, 30, 606}) {
                for (const std::size_t length :
                     {1, 2, 5, 6, 7, 11, 12, 13, 61, 62, 63, 64, 65, 66, 67, 1000, 5003}) {
                    for (const auto& content : seam_contents(length)) {
                        const Accumulators expected = reference::scan_input(
                            content.bytes.data(), content.bytes.size(), bit_mode);
                        const InputFile input(content.bytes, skipped);
                        for (const unsigned threads : {1u, 2u, 3u, 5u, 16u}) {
                            SCOPED_TRACE(::testing::Message()
                                         << (bit_mode ? "bit" : "byte") << " mode, after "
                                         << skipped << " bytes, ranges of " << range_size
                                         << ", length " << length << ", " << content.name << ", "
                                         << threads << " threads");
                            EXPECT_TRUE(
                                ranges_scan_like(expected, input, threads, range_size, bit_mode));
                        }
                    }
                }
            }
        }
    }
}

// Every thread count up to 16 on the longest ranges, read in several blocks
// each, with a last range that is short and not a whole number of groups.
TEST(PositionalFeeder, EveryThreadCountGivesTheAccumulatorsOfOneScan) {
    const std::vector<std::uint8_t> bytes = random_bytes(5 * MAX_RANGE_SIZE + 4099, 11);
    const InputFile input(bytes, 0);
    for (const bool bit_mode : {false, true}) {
        const Accumulators expected = reference::scan_input(bytes.data(), bytes.size(), bit_mode);
        for (unsigned threads = 1; threads <= 16; ++threads) {
            SCOPED_TRACE(::testing::Message()
                         << (bit_mode ? "bit" : "byte") << " mode, " << threads << " threads");
            EXPECT_TRUE(ranges_scan_like(expected, input, threads, MAX_RANGE_SIZE, bit_mode));
        }
    }
}

unsigned thread_count_of_process() {
    unsigned count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.';
    }
    closedir(tasks);
    return count;
}

// A joined thread may stay listed for a moment after pthread_join returns:
// the kernel wakes the joiner before it has removed the thread.
unsigned thread_count_once_settled(unsigned expected) {
    unsigned count = thread_count_of_process();
    for (int tries = 0; count != expected && tries < 1000; ++tries) {
        usleep(1000);
        count = thread_count_of_process();
    }
    return count;
}

// The threads before the scan starts any. The thread sanitizer's runtime
// starts one of its own along with the process's first thread: one run to its
// end here first puts it in this count too, not only in the counts after.
unsigned thread_count_before_scan() {
    std::thread([] {}).join();
    unsigned count = thread_count_of_process();
    for (int tries = 0; tries < 1000; ++tries) {
        usleep(1000);
        const unsigned now = thread_count_of_process();
        if (now == count) {
            break;
        }
        count = now;
    }
    return count;
}

// A file cut after it was opened: the ranges past the new end come back
// short, the scan fails, and no thread is left running. The cut keeps all
// but the last byte, or half of the file.
TEST(PositionalFeeder, FileCutUnderTheRangesFails) {
    constexpr std::uint64_t RANGE = 6 * 4096;
    const std::vector<std::uint8_t> bytes = random_bytes(64 * RANGE + 5, 5);
    const unsigned threads_before = thread_count_before_scan();
    for (const std::size_t kept : {bytes.size() - 1, bytes.size() / 2}) {
        for (const unsigned threads : {1u, 4u, 16u}) {
            SCOPED_TRACE(::testing::Message() << kept << " bytes kept, " << threads << " threads");
            const MemoryFile memory(bytes);
            ASSERT_EQ(ftruncate(memory.fd(), static_cast<off_t>(kept)), 0);
            Accumulators acc{};
            EXPECT_FALSE(
                scan_file_ranges(memory.fd(), 0, bytes.size(), acc, false, threads, RANGE));
            EXPECT_EQ(thread_count_once_settled(threads_before), threads_before);
        }
    }
}

// Writes `bytes` into a pipe from a thread, `write_size` bytes at a time,
// while the sequential feeder reads it, alone for its first `alone_bytes`.
::testing::AssertionResult pipe_scans_like_one_buffer(const std::vector<std::uint8_t>& bytes,
                                                      unsigned threads, std::size_t block_size,
                                                      std::size_t write_size, bool bit_mode,
                                                      std::uint64_t alone_bytes = 0) {
    int ends[2];
    if (pipe(ends) != 0) {
        return ::testing::AssertionFailure() << "no pipe";
    }
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min(write_size, bytes.size() - at);
            const ssize_t written = write(ends[1], bytes.data() + at, n);
            if (written <= 0) {
                break;
            }
            at += static_cast<std::size_t>(written);
        }
        close(ends[1]);
    });
    Accumulators acc{};
    const bool complete =
        scan_stream_blocks(ends[0], acc, bit_mode, threads, block_size, alone_bytes);
    writer.join();
    close(ends[0]);
    if (!complete) {
        return ::testing::AssertionFailure() << "scan reported a read failure";
    }
    return same_accumulators(reference::scan_input(bytes.data(), bytes.size(), bit_mode), acc);
}

TEST(SequentialFeeder, BlocksGiveTheAccumulatorsOfOneScan) {
    for (const bool bit_mode : {false, true}) {
        for (const std::size_t block_size : {6, 12, 606, 4098}) {
            for (const std::size_t length : {0, 1, 5, 6, 7, 12, 13, 605, 606, 607, 10001}) {
                for (const auto& content : seam_contents(length)) {
                    for (const unsigned threads : {1u, 2u, 3u, 8u, 16u}) {
                        SCOPED_TRACE(::testing::Message()
                                     << (bit_mode ? "bit" : "byte") << " mode, blocks of "
                                     << block_size << ", length " << length << ", " << content.name
                                     << ", " << threads << " threads");
                        EXPECT_TRUE(pipe_scans_like_one_buffer(content.bytes, threads, block_size,
                                                               4096, bit_mode));
                    }
                }
            }
        }
    }
}

// A writer that hands over one byte at a time, and one that writes more
// than a block at once, against every thread count.
TEST(SequentialFeeder, AnyWriteSizeAndThreadCountGiveTheAccumulatorsOfOneScan) {
    const std::vector<std::uint8_t> bytes = random_bytes(3 * STREAM_BLOCK_SIZE + 77, 9);
    for (const bool bit_mode : {false, true}) {
        for (unsigned threads = 1; threads <= 16; ++threads) {
            SCOPED_TRACE(::testing::Message()
                         << (bit_mode ? "bit" : "byte") << " mode, " << threads << " threads");
            EXPECT_TRUE(pipe_scans_like_one_buffer(bytes, threads, STREAM_BLOCK_SIZE,
                                                   STREAM_BLOCK_SIZE + 5, bit_mode, ALONE_BYTES));
        }
        const std::vector<std::uint8_t> small(bytes.begin(), bytes.begin() + 20000);
        EXPECT_TRUE(pipe_scans_like_one_buffer(small, 4, 606, 1, bit_mode));
    }
}

TEST(SequentialFeeder, ReadErrorFails) {
    Accumulators acc{};
    // A descriptor open for writing only cannot be read.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    for (const unsigned threads : {1u, 4u}) {
        EXPECT_FALSE(scan_stream_blocks(ends[1], acc, false, threads));
    }
    close(ends[0]);
    close(ends[1]);
}

// As far as the system allows an unprivileged process; a system that allows
// no more than the default leaves it.
TEST(SequentialFeeder, PipeIsEnlargedToTheSystemsLimit) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int before = fcntl(ends[0], F_GETPIPE_SZ);
    int limit = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> limit;
    enlarge_pipe(ends[0]);
    EXPECT_EQ(fcntl(ends[0], F_GETPIPE_SZ), std::max(before, limit));
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
}  // namespace rngscan
