/*
 * Runs read_full_block on a pipe fed by a child process and on a directory descriptor, and checks
 * what it returns: a full block, the shorter rest at the end, or -1 when a read fails. The pipe
 * test sends the same 100000 bytes in three modes and appends each block to a buffer that must
 * equal the source. A process-wide counter, raised by the signal handler and reset for each case,
 * shows that the timer fired.
 */
#include "input/block_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/pipe_writer.h"
#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

std::atomic<int> alarms{0};
extern "C" void count_read_alarm(int) {
    alarms.fetch_add(1);
}

// A slow writer leaves the pipe empty most of the time: a blocking read waits
// in the kernel, a non-blocking one fails with EAGAIN and must be waited for
// with poll, which a timer signal interrupts (poll is never restarted). Every
// block but the last comes back full, and together they are the bytes
// written, each once.
TEST(ReadFullBlock, SlowPipeIsReadWholeInFullBlocks) {
    struct Case {
        const char* name;
        bool non_blocking;
        bool timer;
    };
    const Case cases[] = {
        {"blocking", false, false},
        {"non-blocking", true, false},
        {"non-blocking, under a timer signal", true, true},
    };
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(100000, 21);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr std::size_t BLOCK = 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        if (c.non_blocking) {
            ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        }
        const pid_t writer = testing_support::start_pipe_writer(ends, text, 4000, 500);
        ASSERT_GT(writer, 0);
        struct sigaction on_alarm {
        }, saved{};
        // The flags stay zero, so without SA_RESTART a read that the signal interrupts can fail
        // with EINTR too.
        on_alarm.sa_handler = count_read_alarm;
        sigemptyset(&on_alarm.sa_mask);
        const itimerval every_200us{{0, 200}, {0, 200}};
        const itimerval stop{};
        alarms.store(0);
        if (c.timer) {
            ASSERT_EQ(sigaction(SIGALRM, &on_alarm, &saved), 0);
            ASSERT_EQ(setitimer(ITIMER_REAL, &every_200us, nullptr), 0);
        }
        std::vector<std::uint8_t> read_back;
        std::vector<std::uint8_t> block(BLOCK);
        std::ptrdiff_t n = 0;
        do {
            n = read_full_block(ends[0], block.data(), BLOCK);
            if (n < 0) {
                ADD_FAILURE() << "read failed at byte " << read_back.size();
                break;
            }
            // A whole block is still due at 0, 30000 and 60000 bytes; at 90000 only 10000 are
            // left, and that short count ends the loop.
            if (read_back.size() + BLOCK <= bytes.size()) {
                EXPECT_EQ(n, static_cast<std::ptrdiff_t>(BLOCK)) << "at byte " << read_back.size();
            }
            read_back.insert(read_back.end(), block.begin(), block.begin() + n);
        } while (n == static_cast<std::ptrdiff_t>(BLOCK));
        if (c.timer) {
            // The timer stops before the old action returns, since the default action of a late
            // SIGALRM would end the test process.
            setitimer(ITIMER_REAL, &stop, nullptr);
            sigaction(SIGALRM, &saved, nullptr);
            EXPECT_GT(alarms.load(), 0) << "the timer never fired";
        }
        // Closed before the wait: after a failed read the writer may be blocked on a full pipe,
        // and waitpid would not return.
        close(ends[0]);
        int status = -1;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(read_back, bytes);
    }
}

TEST(ReadFullBlock, ReadErrorIsNotTheEnd) {
    testing_support::TempDir dir;
    // A directory opens for reading, but read on it fails with EISDIR, so the error comes from the
    // read itself.
    const int directory = open(dir.path().c_str(), O_RDONLY);
    ASSERT_GE(directory, 0);
    std::uint8_t block[64];
    EXPECT_EQ(read_full_block(directory, block, sizeof block), -1);
    close(directory);
}

}  // namespace
}  // namespace rngscan
