#include "scan/positional_feeder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/accumulators.h"
#include "scan/plans.h"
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

// The resident set of the mapping that starts at `start`, from /proc/self/smaps.
std::uint64_t resident_kib(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    std::ostringstream prefix;
    prefix << std::hex << reinterpret_cast<std::uintptr_t>(start) << '-';
    bool in_mapping = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(prefix.str(), 0) == 0) {
            in_mapping = true;
        } else if (in_mapping && line.rfind("Rss:", 0) == 0) {
            return std::stoull(line.substr(4));
        }
    }
    ADD_FAILURE() << "no mapping at " << start;
    return ~std::uint64_t{0};
}

// The one worker over a mapping: `bytes` as the mapping's, from `offset` on,
// in ranges of `range_size`.
bool scan_mapping(const std::uint8_t* mapping, std::uint64_t offset, std::uint64_t size,
                  std::uint64_t range_size, bool bit_mode, Accumulators& acc) {
    ScanPlan plan = ranges_plan(offset, size, bit_mode, 1, range_size);
    plan.mapping = mapping;
    ScanSink sink;
    return run_plan(-1, plan, sink, acc);
}

// The bytes between unreadable pages, flush against the trailing one or from
// the start of a page as a mapping is, after `offset` bytes not scanned. The
// region is anonymous memory, where a page given back reads as zeros, so
// giving back a page before the walk is done with it shows in the totals.
TEST(MappedRanges, AnyRangeLengthGivesTheAccumulatorsOfOneScan) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    for (const bool bit_mode : {false, true}) {
        for (const std::uint64_t length : {1ul, 6ul, 7ul, page - 1, page, page + 1, 5 * page + 3,
                                           (std::uint64_t{3} << 20) + 11}) {
            for (const auto& content : content_kinds(length)) {
                for (const std::uint64_t range_size :
                     {std::uint64_t{6}, page * 6, MAX_RANGE_SIZE}) {
                    if (range_size * 1000 < length) {
                        continue;  // a range per group of a long input takes too long
                    }
                    for (const std::uint64_t offset : {0, 5}) {
                        for (const bool at_page_start : {false, true}) {
                            SCOPED_TRACE(::testing::Message()
                                         << (bit_mode ? "bit" : "byte") << " mode, " << length
                                         << " bytes of " << content.name << " after " << offset
                                         << ", ranges of " << range_size
                                         << (at_page_start ? ", from a page start" : ""));
                            std::vector<std::uint8_t> file(offset, 0x5A);
                            file.insert(file.end(), content.bytes.begin(), content.bytes.end());
                            GuardedBuffer guarded(file.size());
                            const std::uint8_t* mapping =
                                at_page_start ? guarded.place_at_start(file.data(), file.size())
                                              : guarded.place_at_end(file.data(), file.size());
                            Accumulators acc{};
                            ASSERT_TRUE(
                                scan_mapping(mapping, offset, length, range_size, bit_mode, acc));
                            EXPECT_TRUE(same_accumulators(
                                reference::scan_input(content.bytes.data(), length, bit_mode),
                                acc));
                        }
                    }
                }
            }
        }
    }
}

// Pages scanned are given back as the walk goes, so the resident set stays
// near a few ranges at any file size.
TEST(MappedRanges, FileMappingIsGivenBackRangeByRange) {
    const std::uint64_t file_size = 5 * MAX_RANGE_SIZE + 123;
    const std::vector<std::uint8_t> bytes = random_bytes(file_size, 9);
    TempDir dir;
    const std::string path = dir.file("mapped");
    testing_support::write_file(path, std::string(bytes.begin(), bytes.end()));
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, file_size, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    Accumulators acc{};
    ASSERT_TRUE(scan_mapping(static_cast<const std::uint8_t*>(map), 0, file_size, MAX_RANGE_SIZE,
                             false, acc));
    EXPECT_TRUE(same_accumulators(reference::scan_input(bytes.data(), bytes.size(), false), acc));
    EXPECT_LE(resident_kib(map), 2 * MAX_RANGE_SIZE / 1024);
    munmap(map, file_size);
    close(fd);
}

extern "C" void sentinel_bus_handler(int) {}

// A file truncated after it was mapped: the pages past its new end raise
// SIGBUS when read. The scan must report the failure instead of dying, hand
// SIGBUS back to its previous handler, and scan the next file normally.
TEST(MappedRanges, FileShrunkUnderTheMappingFailsTheScan) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t file_size = 5 * page + 17;
    struct Case {
        const char* name;
        std::uint64_t truncated_to;
        std::uint64_t range_size;
    };
    const Case cases[] = {
        {"to nothing, first byte lost", 0, MAX_RANGE_SIZE},
        {"to one page, one range", page, MAX_RANGE_SIZE},
        {"inside the third page, a later range", 2 * page + 100, 1002},
        {"to two pages, the third range", 2 * page, page},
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
        Accumulators acc{};
        EXPECT_FALSE(scan_mapping(static_cast<const std::uint8_t*>(map), 0, file_size, c.range_size,
                                  false, acc));
        ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, &sentinel_bus_handler);
        munmap(map, file_size);
        close(fd);

        GuardedBuffer guarded(bytes.size());
        Accumulators again{};
        EXPECT_TRUE(scan_mapping(guarded.place_at_end(bytes.data(), bytes.size()), 0, file_size,
                                 c.range_size, false, again));
        EXPECT_TRUE(
            same_accumulators(reference::scan_input(bytes.data(), bytes.size(), false), again));
    }
    sigaction(SIGBUS, &saved, nullptr);
}

}  // namespace
}  // namespace rngscan
