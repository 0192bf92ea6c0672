#include "scan/stream_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scan/accumulators.h"
#include "scan/reference.h"
#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::content_kinds;

std::FILE* stream_of(const std::vector<std::uint8_t>& bytes) {
    std::FILE* stream = std::tmpfile();
    if (stream == nullptr ||
        (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())) {
        std::abort();
    }
    std::rewind(stream);
    return stream;
}

bool descriptor_closed(int fd) {
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// Lengths around the first byte and the block edges: empty, first byte only,
// a last block too short for the Monte Carlo fast path, exact blocks.
TEST(StreamScan, BlocksGiveTheAccumulatorsOfOneBuffer) {
    for (const bool bit_mode : {false, true}) {
        for (const std::size_t length : {0, 1, 2, 6, 37, 1024, 1025, 1030, 2049, 5000}) {
            for (const auto& content : content_kinds(length)) {
                SCOPED_TRACE(::testing::Message() << (bit_mode ? "bit" : "byte") << " mode, length "
                                                  << length << ", " << content.name);
                std::FILE* stream = stream_of(content.bytes);
                const int fd = fileno(stream);
                Accumulators acc{};
                EXPECT_TRUE(scan_stream(stream, acc, bit_mode));
                EXPECT_TRUE(same_accumulators(
                    reference::scan_input(content.bytes.data(), length, bit_mode), acc));
                EXPECT_TRUE(descriptor_closed(fd));
            }
        }
    }
}

// A pseudo-terminal whose other side wrote some bytes and closed: the reads
// give those bytes, then fail with EIO.
std::FILE* terminal_failing_after(const std::vector<std::uint8_t>& bytes) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return nullptr;
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        return nullptr;
    }
    cfmakeraw(&raw);
    if (tcsetattr(slave, TCSANOW, &raw) != 0 ||
        write(slave, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        return nullptr;
    }
    close(slave);
    return fdopen(master, "rb");
}

TEST(StreamScan, ReadErrorIsNotEndOfInput) {
    testing_support::TempDir dir;
    std::FILE* directory = std::fopen(dir.path().c_str(), "rb");
    ASSERT_NE(directory, nullptr);
    Accumulators acc{};
    EXPECT_FALSE(scan_stream(directory, acc, false)) << "a directory";

    std::FILE* terminal = terminal_failing_after(testing_support::random_bytes(3000, 5));
    ASSERT_NE(terminal, nullptr);
    EXPECT_FALSE(scan_stream(terminal, acc, false)) << "a terminal failing after 3000 bytes";
}

}  // namespace
}  // namespace rngscan
