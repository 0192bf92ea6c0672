#include "scan/mapped_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/accumulators.h"
#include "scan/reference.h"
#include "support/guarded_buffer.h"
#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::content_kinds;
using testing_support::GuardedBuffer;
using testing_support::random_bytes;
using testing_support::TempDir;

// Scans `bytes` placed flush against an unreadable page, so a walk that runs
// past the end of the mapping faults.
::testing::AssertionResult scans_like_one_buffer(const std::vector<std::uint8_t>& bytes,
                                                 std::uint64_t chunk_size, bool bit_mode) {
    GuardedBuffer guarded(bytes.size());
    InputSource region{nullptr, guarded.place_at_end(bytes.data(), bytes.size()), bytes.size()};
    Accumulators acc{};
    if (!scan_mapped_input(region, acc, bit_mode, chunk_size)) {
        return ::testing::AssertionFailure() << "scan reported a read failure";
    }
    return same_accumulators(reference::scan_input(bytes.data(), bytes.size(), bit_mode), acc);
}

// Chunk lengths that cut Monte Carlo groups and serial pairs at every phase;
// the file lengths give one buffer, exact multiples of the chunk, and a last
// chunk of one or two bytes.
TEST(MappedScan, AnyChunkLengthGivesTheAccumulatorsOfOneBuffer) {
    for (const bool bit_mode : {false, true}) {
        for (const std::uint64_t chunk : {1, 5, 6, 7, 31, 32, 37, 64, 1000}) {
            for (const std::uint64_t length :
                 {std::uint64_t{1}, std::uint64_t{2}, chunk, chunk + 1, chunk + 2, 3 * chunk + 1,
                  3 * chunk + 2, std::uint64_t{4099}}) {
                for (const auto& content : content_kinds(length)) {
                    SCOPED_TRACE(::testing::Message()
                                 << (bit_mode ? "bit" : "byte") << " mode, chunk " << chunk
                                 << ", length " << length << ", " << content.name);
                    EXPECT_TRUE(scans_like_one_buffer(content.bytes, chunk, bit_mode));
                }
            }
        }
    }
}

TEST(MappedScan, PhysicalMemoryChunkGivesTheAccumulatorsOfOneBuffer) {
    const std::vector<std::uint8_t> bytes = random_bytes(100000, 7);
    for (const bool bit_mode : {false, true}) {
        GuardedBuffer guarded(bytes.size());
        InputSource region{nullptr, guarded.place_at_end(bytes.data(), bytes.size()), bytes.size()};
        Accumulators acc{};
        ASSERT_TRUE(scan_mapped_input(region, acc, bit_mode));
        EXPECT_TRUE(
            same_accumulators(reference::scan_input(bytes.data(), bytes.size(), bit_mode), acc));
    }
}

extern "C" void sentinel_bus_handler(int) {}

// A file truncated after it was mapped: the pages past its new end raise
// SIGBUS when read. The scan must report the failure instead of dying, hand
// SIGBUS back to its previous handler, and scan the next file normally.
TEST(MappedScan, FileShrunkUnderTheMappingFailsTheScan) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t file_size = 5 * page + 17;
    struct Case {
        const char* name;
        std::uint64_t truncated_to;
        std::uint64_t chunk_size;
    };
    const Case cases[] = {
        {"to nothing, first byte lost", 0, 1 << 20},
        {"to one page, one buffer", page, 1 << 20},
        {"inside the third page, a later chunk", 2 * page + 100, 1000},
    };
    const std::vector<std::uint8_t> bytes = random_bytes(file_size, 3);
    struct sigaction sentinel {
    }, saved{}, after{};
    sentinel.sa_handler = sentinel_bus_handler;
    sigemptyset(&sentinel.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &sentinel, &saved), 0);

    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("shrinking");
        testing_support::write_file(path, std::string(bytes.begin(), bytes.end()));
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        void* map = mmap(nullptr, file_size, PROT_READ, MAP_SHARED, fd, 0);
        ASSERT_NE(map, MAP_FAILED);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.truncated_to)), 0);

        InputSource region{nullptr, static_cast<const std::uint8_t*>(map), file_size};
        Accumulators acc{};
        EXPECT_FALSE(scan_mapped_input(region, acc, false, c.chunk_size));
        ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, &sentinel_bus_handler);
        munmap(map, file_size);
        close(fd);

        EXPECT_TRUE(scans_like_one_buffer(bytes, c.chunk_size, false));
    }
    sigaction(SIGBUS, &saved, nullptr);
}

}  // namespace
}  // namespace rngscan
