#include "scan/stream_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scan/accumulators.h"
#include "scan/reference.h"
#include "support/pipe_writer.h"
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
// a last block too short for the Monte Carlo fast path, exact blocks, a block
// whose last byte is the only one of the next read.
TEST(StreamScan, BlocksGiveTheAccumulatorsOfOneBuffer) {
    constexpr std::size_t B = STREAM_BLOCK_SIZE;
    for (const bool bit_mode : {false, true}) {
        for (const std::size_t length :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{6}, std::size_t{37},
              B - 1, B, B + 1, B + 2, 3 * B + 5}) {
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

// Small caller blocks: many blocks per input, each cutting Monte Carlo groups
// and serial pairs at a different phase.
TEST(StreamScan, AnyBlockLengthGivesTheAccumulatorsOfOneBuffer) {
    for (const bool bit_mode : {false, true}) {
        for (const std::size_t block_size : {1, 2, 7, 64, 1000}) {
            std::vector<std::uint8_t> block(block_size);
            for (const std::size_t length :
                 {std::size_t{0}, std::size_t{1}, block_size - 1, block_size, block_size + 1,
                  5 * block_size + 3, std::size_t{4099}}) {
                for (const auto& content : content_kinds(length)) {
                    SCOPED_TRACE(::testing::Message()
                                 << (bit_mode ? "bit" : "byte") << " mode, block " << block_size
                                 << ", length " << length << ", " << content.name);
                    Accumulators acc{};
                    EXPECT_TRUE(scan_stream(stream_of(content.bytes), acc, bit_mode, block.data(),
                                            block_size));
                    EXPECT_TRUE(same_accumulators(
                        reference::scan_input(content.bytes.data(), length, bit_mode), acc));
                }
            }
        }
    }
}

std::atomic<int> alarms{0};
extern "C" void count_alarm(int) {
    alarms.fetch_add(1);
}

pid_t start_writer(const int (&ends)[2], const std::vector<std::uint8_t>& bytes, std::size_t piece,
                   useconds_t pause_us) {
    return testing_support::start_pipe_writer(
        ends, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), piece,
        pause_us);
}

// A pipe hands over what its writer has written so far, far less than a
// block, so nearly every read comes back short; under a repeating timer
// signal (no SA_RESTART) reads also fail with EINTR. Neither is the end.
TEST(StreamScan, ShortAndInterruptedReadsAreNotTheEnd) {
    struct Case {
        const char* name;
        std::size_t piece;
        useconds_t pause_us;
        bool timer;
    };
    const Case cases[] = {
        {"small writes", 1000, 0, false},
        {"slow small writes under a timer signal", 4097, 200, true},
    };
    const std::vector<std::uint8_t> bytes =
        testing_support::random_bytes(3 * STREAM_BLOCK_SIZE + 1234, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t writer = start_writer(ends, bytes, c.piece, c.pause_us);
        ASSERT_GT(writer, 0);

        struct sigaction on_alarm {
        }, saved{};
        on_alarm.sa_handler = count_alarm;  // no SA_RESTART: blocked reads fail with EINTR
        sigemptyset(&on_alarm.sa_mask);
        const itimerval every_100us{{0, 100}, {0, 100}};
        const itimerval stop{};
        alarms.store(0);
        if (c.timer) {
            ASSERT_EQ(sigaction(SIGALRM, &on_alarm, &saved), 0);
            ASSERT_EQ(setitimer(ITIMER_REAL, &every_100us, nullptr), 0);
        }
        Accumulators acc{};
        const bool complete = scan_stream(fdopen(ends[0], "rb"), acc, false);
        if (c.timer) {
            setitimer(ITIMER_REAL, &stop, nullptr);
            sigaction(SIGALRM, &saved, nullptr);
            EXPECT_GT(alarms.load(), 0) << "the timer never fired";
        }
        int status = -1;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(complete);
        EXPECT_TRUE(
            same_accumulators(reference::scan_input(bytes.data(), bytes.size(), false), acc));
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
    const int fd = fileno(directory);
    Accumulators acc{};
    EXPECT_FALSE(scan_stream(directory, acc, false)) << "a directory";
    EXPECT_TRUE(descriptor_closed(fd));

    std::FILE* terminal = terminal_failing_after(testing_support::random_bytes(3000, 5));
    ASSERT_NE(terminal, nullptr);
    EXPECT_FALSE(scan_stream(terminal, acc, false)) << "a terminal failing after 3000 bytes";
}

}  // namespace
}  // namespace rngscan
