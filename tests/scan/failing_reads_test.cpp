// A file read in ranges meets what a file system may answer a pread with:
// a stall (EAGAIN) or an interruption is read through, to the same totals;
// an error fails the scan and is handed up.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/accumulators.h"
#include "scan/failing_pread.h"
#include "scan/plans.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::fail_preads;
using testing_support::preads_left_to_fail;

// Three ranges of 1 MiB, so four threads are more than there are ranges.
constexpr std::size_t FILE_SIZE = 3 << 20;
constexpr std::uint64_t RANGE_SIZE = std::uint64_t{1} << 20;

int file_with(const std::vector<std::uint8_t>& bytes) {
    // An anonymous file in memory, which takes pread like a file on disk and vanishes once its
    // descriptor is closed.
    const int fd = memfd_create("rngscan-pread", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    return fd;
}

TEST(FailingReads, StallsAreWaitedForAndErrorsFailTheScan) {
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(FILE_SIZE, 9);
    const Accumulators expected = reference::scan_input(bytes.data(), bytes.size(), false);
    const int fd = file_with(bytes);
    struct Case {
        const char* name;
        int error;
        bool complete;
    };
    const Case cases[] = {
        {"nothing there yet", EAGAIN, true},
        {"interrupted", EINTR, true},
        {"device error", EIO, false},
    };
    for (const Case& c : cases) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << threads << " threads");
            Accumulators acc{};
            ScanSink sink;
            ScanControl control;
            // Starts at a value that neither outcome expects, so the checks below also show that
            // run_scan set it.
            int read_error = -1;
            // Calls alternate between failing and reading, so three failures are used up within
            // five preads of this descriptor.
            fail_preads(fd, c.error, 3);
            const bool complete =
                run_scan(fd, ranges_plan(0, FILE_SIZE, false, threads, RANGE_SIZE), sink, control,
                         acc, &read_error);
            // Must come before the next call, which sets the count to 0. That call disarms pread
            // ahead of the ASSERT, which may leave the test.
            const int not_met = preads_left_to_fail();
            fail_preads(-1, 0, 0);
            ASSERT_EQ(complete, c.complete);
            if (c.complete) {
                EXPECT_EQ(not_met, 0) << "every failure stood in the way of a read";
                EXPECT_EQ(read_error, 0);
                EXPECT_TRUE(same_accumulators(expected, acc));
            } else {
                // The failures left over are not checked here, since a scan that gives up at the
                // first error need not meet the others.
                EXPECT_EQ(read_error, c.error);
            }
        }
    }
    close(fd);
}

}  // namespace
}  // namespace rngscan
