/*
 * Scans parts of one random input through scan_part and compares each state with the one
 * state_of_bytes makes from the same bytes in memory. The input reaches scan_part as a range with
 * a length, down a pipe, or from the descriptor's current position when no length is given. The
 * fixture's buffer and descriptor serve the whole suite, and so does the file position, so a test
 * that depends on it seeks first. The expected state takes no thread count, so one thread and four
 * must give the same result.
 */
#include "scan/part_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "scan/part_states.h"
#include "support/pipe_writer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

// Holds the input twice, as a vector for the expected states and as a memory file for the scanned
// ones. Both are made once for the suite, so a test must not change their contents.
class PartScan : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        data_ = new std::vector<std::uint8_t>(testing_support::random_bytes(LONG_INPUT, 62));
        fd_ = memfd_create("rngscan-part", 0);
        // The two copies must be equally long: after a short write, ranges near the end would fail
        // for a reason that has nothing to do with the scan.
        if (fd_ < 0 ||
            write(fd_, data_->data(), data_->size()) != static_cast<ssize_t>(data_->size())) {
            std::abort();
        }
    }
    static void TearDownTestSuite() {
        close(fd_);
        delete data_;
    }

    // The offset is used twice, to find the bytes and to tell state_of_bytes their place in the
    // whole, because Monte Carlo groups are counted from the input's first byte and not the
    // part's.
    static PartState expected(std::uint64_t offset, std::uint64_t length, const ScanSettings& s) {
        return state_of_bytes(offset, data_->data() + offset, length, s.bit_mode, s.test_counts);
    }

    static std::vector<std::uint8_t>* data_;
    static int fd_;
};

std::vector<std::uint8_t>* PartScan::data_ = nullptr;
int PartScan::fd_ = -1;

std::vector<ScanSettings> every_setting() {
    std::vector<ScanSettings> settings;
    for (const bool bit_mode : {false, true}) {
        for (const bool test_counts : {false, true}) {
            for (const unsigned threads : {1u, 4u}) {
                ScanSettings s;
                s.bit_mode = bit_mode;
                s.test_counts = test_counts;
                s.threads = threads;
                settings.push_back(s);
            }
        }
    }
    return settings;
}

::testing::Message describe(const ScanSettings& s) {
    return ::testing::Message() << "bit mode " << s.bit_mode << ", test counts " << s.test_counts
                                << ", " << s.threads << " threads";
}

// A named file's ranges, read with pread on every thread, from wherever the
// descriptor stands: long ones over the rank matrices and birthday blocks
// (threads share them out), ones shorter than a Monte Carlo group, empty.
TEST_F(PartScan, RangesOfAFileAreTheirBytesStates) {
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    };
    // The third range takes the last birthday byte and the 5000 after it, ending exactly at
    // LONG_INPUT. Bytes 7 to 9 lie inside the group of bytes 6 to 11, so that part holds no
    // group's start.
    const Range ranges[] = {{0, LONG_INPUT},
                            {300001, (12 << 20) + 5},
                            {BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES - 1, 5001},
                            {7, 3},
                            {12, 0},
                            {LONG_INPUT - 1, 1},
                            {131071, 2}};
    for (const ScanSettings& settings : every_setting()) {
        for (const Range& r : ranges) {
            SCOPED_TRACE(describe(settings) << ", bytes " << r.offset << " + " << r.length);
            // No range starts at byte 3, so a scan that read from the current position would get
            // the wrong bytes.
            lseek(fd_, 3, SEEK_SET);
            ScanControl control;
            PartState state;
            // Starts at a value other than 0, so the check below shows that scan_part set it.
            int error = -1;
            ASSERT_TRUE(scan_part(fd_, {r.offset, r.length}, settings, control, state, &error));
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(same_part_states(expected(r.offset, r.length, settings), state));
        }
    }
}

// A block handed over a pipe, from its place in the whole to its end; the
// writer hands it over in uneven pieces.
TEST_F(PartScan, APipeFromItsOffsetIsItsBytesState) {
    for (const ScanSettings& settings : every_setting()) {
        for (const std::uint64_t offset :
             {std::uint64_t{0}, std::uint64_t{300001}, BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES - 3,
              LONG_INPUT - 4, LONG_INPUT}) {
            SCOPED_TRACE(describe(settings) << ", from byte " << offset);
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            const std::string_view bytes(reinterpret_cast<const char*>(data_->data()) + offset,
                                         data_->size() - offset);
            const pid_t writer = testing_support::start_pipe_writer(ends, bytes, 100003);
            ScanControl control;
            PartState state;
            int error = -1;
            const bool read =
                scan_part(ends[0], {offset, std::nullopt}, settings, control, state, &error);
            // Closed before the wait: if the scan gave up early, the writer could still be blocked
            // on a full pipe and waitpid would not return. The assertion on `read` comes after
            // both, so a failure leaves no child or descriptor behind.
            close(ends[0]);
            int status = 0;
            waitpid(writer, &status, 0);
            ASSERT_TRUE(read);
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(
                same_part_states(expected(offset, data_->size() - offset, settings), state));
        }
    }
}

// A file given as standard input, standing at the part's first byte: read
// in ranges to its end, on every thread.
TEST_F(PartScan, AFileFromWhereItStandsIsItsBytesState) {
    for (const ScanSettings& settings : every_setting()) {
        for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{300001},
                                           BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES - 3}) {
            SCOPED_TRACE(describe(settings) << ", from byte " << offset);
            // Repeated for each scan, since an earlier one may have moved the position. It must
            // agree with the offset passed below, which gives the part's place in the whole.
            lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
            ScanControl control;
            PartState state;
            ASSERT_TRUE(scan_part(fd_, {offset, std::nullopt}, settings, control, state));
            EXPECT_TRUE(
                same_part_states(expected(offset, data_->size() - offset, settings), state));
        }
    }
}

// Bytes the file does not hold are a failure, not a shorter part: in the
// Monte Carlo lead and in the rest.
TEST_F(PartScan, ARangePastTheEndFails) {
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    };
    const Range ranges[] = {{LONG_INPUT - 2, 3}, {LONG_INPUT - 100, 101}, {LONG_INPUT + 7, 1}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(::testing::Message() << "bytes " << r.offset << " + " << r.length);
        ScanControl control;
        PartState state;
        int error = -1;
        EXPECT_FALSE(scan_part(fd_, {r.offset, r.length}, ScanSettings{}, control, state, &error));
        // Reading at the end of a file yields no bytes and sets no errno, so the failure shows in
        // the return value alone.
        EXPECT_EQ(error, 0);
    }
}

}  // namespace
}  // namespace rngscan
