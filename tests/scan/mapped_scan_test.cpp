#include "scan/mapped_scan.h"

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

constexpr std::uint64_t BUILT_IN = 0;  // a window length: the built-in one

// Scans `bytes` placed between unreadable pages, so a walk that runs past
// either end of the region faults: flush against the trailing one, or from
// the start of a page as a mapping is. The region is anonymous memory, where
// a page given back reads as zeros, so giving back a page before the walk is
// done with it shows in the accumulators.
::testing::AssertionResult scans_like_one_buffer(const std::vector<std::uint8_t>& bytes,
                                                 std::uint64_t chunk_size, bool bit_mode,
                                                 std::uint64_t window_size = BUILT_IN,
                                                 bool at_page_start = false) {
    GuardedBuffer guarded(bytes.size());
    InputSource region{nullptr,
                       at_page_start ? guarded.place_at_start(bytes.data(), bytes.size())
                                     : guarded.place_at_end(bytes.data(), bytes.size()),
                       bytes.size()};
    Accumulators acc{};
    const bool complete = window_size == BUILT_IN
                              ? scan_mapped_input(region, acc, bit_mode, chunk_size)
                              : scan_mapped_input(region, acc, bit_mode, chunk_size, window_size);
    if (!complete) {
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

// Buffers end at every window end as well as every chunk end. The cases cut
// Monte Carlo groups and serial pairs at window ends (a page is 4 mod 6
// bytes), leave a last window of one byte, make the file one window exactly,
// and cross chunk ends with window ends.
TEST(MappedScan, AnyWindowLengthGivesTheAccumulatorsOfOneBuffer) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        std::uint64_t window;
        std::uint64_t chunk;
        std::uint64_t length;
    };
    const Case cases[] = {
        {"many windows of a page", page, 1 << 30, 20 * page + 17},
        {"many windows of 1000 bytes", 1000, 1 << 30, 20000 + 5},
        {"windows of one byte", 1, 1 << 30, 300},
        {"windows of five bytes, chunks of seven", 5, 7, 1000},
        {"last window of one byte", page, 1 << 30, 5 * page + 1},
        {"last window one byte short", page, 1 << 30, 5 * page - 1},
        {"exactly one window", 4 * page, 1 << 30, 4 * page},
        {"one window and a byte", 4 * page, 1 << 30, 4 * page + 1},
        {"windows across chunk ends", 2 * page, 3000, 11 * page + 3},
        {"chunks across window ends", 1000, 2 * page + 1, 11 * page + 3},
        {"window as long as the chunk", 3000, 3000, 20000},
    };
    for (const bool bit_mode : {false, true}) {
        for (const bool at_page_start : {false, true}) {
            for (const Case& c : cases) {
                for (const auto& content : content_kinds(c.length)) {
                    SCOPED_TRACE(::testing::Message()
                                 << (bit_mode ? "bit" : "byte") << " mode, " << c.name << ", "
                                 << (at_page_start ? "at a page start" : "against the guard")
                                 << ", " << content.name);
                    EXPECT_TRUE(scans_like_one_buffer(content.bytes, c.chunk, bit_mode, c.window,
                                                      at_page_start));
                }
            }
        }
    }
}

// Every whole page of the region is given back once scanned, and no other:
// pages shared with bytes outside the region are kept. In anonymous memory a
// page given back reads as zeros, a kept one keeps its bytes.
TEST(MappedScan, GivesBackScannedPagesAndNoOthers) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    constexpr std::uint8_t FILL = 0xA5;
    const std::uint64_t pages = 9;
    void* base =
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    auto* memory = static_cast<std::uint8_t*>(base);
    for (const std::uint64_t window : {page, 3 * page, 1000 * page}) {
        SCOPED_TRACE(::testing::Message() << "window of " << window << " bytes");
        std::memset(memory, FILL, pages * page);
        const std::uint64_t begin = 100;                    // inside the first page
        const std::uint64_t end = (pages - 1) * page + 50;  // inside the last page
        InputSource region{nullptr, memory + begin, end - begin};
        Accumulators acc{};
        ASSERT_TRUE(scan_mapped_input(region, acc, false, 1 << 30, window));
        const std::vector<std::uint8_t> bytes(end - begin, FILL);
        EXPECT_TRUE(
            same_accumulators(reference::scan_input(bytes.data(), bytes.size(), false), acc));
        for (std::uint64_t p = 0; p < pages; ++p) {
            const bool whole_inside = p * page >= begin && (p + 1) * page <= end;
            const std::uint8_t expected = whole_inside ? 0 : FILL;
            const std::uint8_t* first = memory + p * page;
            EXPECT_EQ(std::count(first, first + page, expected), static_cast<long>(page))
                << "page " << p << (whole_inside ? " kept" : " given back");
        }
    }
    munmap(base, pages * page);
}

// The shape a named file takes: a shared mapping of a real file, walked in
// windows. Its pages go back to the page cache once scanned, so the mapping's
// resident pages stay within a window. A fault may map a whole large folio of
// the page cache, up to 2 MiB; the window is longer than that. The file was
// just written, so its folios are large.
TEST(MappedScan, FileMappingIsGivenBackWindowByWindow) {
    const std::uint64_t window = std::uint64_t{4} << 20;
    const std::uint64_t file_size = 3 * window + 123;
    const std::vector<std::uint8_t> bytes = random_bytes(file_size, 9);
    TempDir dir;
    const std::string path = dir.file("mapped");
    testing_support::write_file(path, std::string(bytes.begin(), bytes.end()));
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, file_size, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    InputSource region{nullptr, static_cast<const std::uint8_t*>(map), file_size};
    Accumulators acc{};
    ASSERT_TRUE(scan_mapped_input(region, acc, false, 1 << 30, window));
    EXPECT_TRUE(same_accumulators(reference::scan_input(bytes.data(), bytes.size(), false), acc));
    EXPECT_LE(resident_kib(map), window / 1024);
    munmap(map, file_size);
    close(fd);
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
        std::uint64_t window_size;
    };
    const Case cases[] = {
        {"to nothing, first byte lost", 0, 1 << 20, BUILT_IN},
        {"to one page, one buffer", page, 1 << 20, BUILT_IN},
        {"inside the third page, a later chunk", 2 * page + 100, 1000, BUILT_IN},
        {"inside the fourth page, a later window", 3 * page + 100, 1 << 20, page},
        {"to two pages, the third window", 2 * page, 1 << 20, page},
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
        EXPECT_FALSE(c.window_size == BUILT_IN
                         ? scan_mapped_input(region, acc, false, c.chunk_size)
                         : scan_mapped_input(region, acc, false, c.chunk_size, c.window_size));
        ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, &sentinel_bus_handler);
        munmap(map, file_size);
        close(fd);

        EXPECT_TRUE(scans_like_one_buffer(bytes, c.chunk_size, false, c.window_size));
    }
    sigaction(SIGBUS, &saved, nullptr);
}

}  // namespace
}  // namespace rngscan
