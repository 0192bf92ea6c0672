// Signals while the program waits in the open of its input: a named pipe
// opens only once a writer comes. SIGUSR1 there has nothing to report on and
// must not end the run, which goes on when the writer comes; SIGINT and
// SIGTERM end the run by that signal, as they do once the input is open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

// The process sleeps in an open: its state is S and the call it is in is
// openat. On a loaded machine this is how long the test waits, never a
// guessed time.
bool waits_in_open(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string stat_line;
    std::getline(stat, stat_line);
    const std::size_t name_end = stat_line.rfind(')');
    if (name_end == std::string::npos || stat_line.compare(name_end, 4, ") S ") != 0) {
        return false;
    }
    std::ifstream syscall_file(proc + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall_file >> number) && number == SYS_openat;
}

// Whether `signal` waits in the process's shared pending set.
bool pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("ShdPnd:")) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    return false;
}

// The program on a named pipe that has no writer yet.
class WaitingRun {
  public:
    // `before`: files named ahead of the pipe, scanned before its open.
    WaitingRun(const std::vector<std::string>& options, unsigned threads,
               const std::vector<std::string>& before = {}) {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
        RunSettings settings;
        settings.environment = {threads_setting(threads)};
        std::vector<std::string> args = command(options);
        args.insert(args.end(), before.begin(), before.end());
        args.push_back(path_);
        run_.emplace(args, settings);
    }

    pid_t pid() const { return run_->pid(); }
    const std::string& path() const { return path_; }
    ProgramRun& run() { return *run_; }

    // Opens the pipe's other end (the program's open then returns), writes
    // `bytes` and closes it.
    bool write_all(const std::string& bytes) const {
        const int fd = open(path_.c_str(), O_WRONLY);
        if (fd < 0) {
            return false;
        }
        std::string_view left(bytes);
        while (!left.empty()) {
            const ssize_t n = write(fd, left.data(), left.size());
            if (n <= 0) {
                close(fd);
                return false;
            }
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        return close(fd) == 0;
    }

  private:
    TempDir dir_;
    std::string path_ = dir_.file("fifo");
    std::optional<ProgramRun> run_;
};

std::string shown(const std::vector<std::string>& options, unsigned threads) {
    std::ostringstream text;
    for (const std::string& o : options) {
        text << o << ' ';
    }
    text << threads << " threads";
    return text.str();
}

// A report request while the open waits is let go: once the writer comes,
// the run prints the report of its bytes alone and ends as usual.
TEST(WaitingOpen, ReportRequestLeavesTheRunWaitingForItsWriter) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
    const std::string bytes = as_text(random_bytes(3 << 20, 17));
    struct Case {
        std::vector<std::string> options;
        unsigned threads;
    };
    const std::vector<Case> cases{{{}, 1}, {{"-t"}, 4}, {{"-p", "-e"}, 4}, {{"-c", "-s", "1M"}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.options, c.threads));
        WaitingRun run(c.options, c.threads);
        ASSERT_TRUE(wait_until([&] { return waits_in_open(run.pid()); }));
        kill(run.pid(), SIGUSR1);
        // Taken while it waited, and waiting again after it.
        ASSERT_TRUE(wait_until([&] {
            return has_exited(run.pid()) ||
                   (!pending(run.pid(), SIGUSR1) && waits_in_open(run.pid()));
        }));
        ASSERT_FALSE(has_exited(run.pid())) << "ended by the report request";
        ASSERT_TRUE(run.write_all(bytes));
        const ProgramResult result = run.run().finish();
        RunSettings one_thread;
        one_thread.environment = {threads_setting(1)};
        const ProgramResult alone = run_piped(command(c.options), bytes, one_thread);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, alone.status);
        EXPECT_EQ(result.err, NOT_MAPPED);
        EXPECT_TRUE(same_text(alone.out, result.out));
    }
}

// A stop while the open waits ends the run at once by that signal: there is
// no byte to report on, and the writer may never come.
TEST(WaitingOpen, StopRequestEndsTheRunBySignal) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
    struct Case {
        int signal;
        std::vector<std::string> options;
        unsigned threads;
    };
    const std::vector<Case> cases{
        {SIGINT, {}, 1}, {SIGTERM, {}, 4}, {SIGINT, {"-e", "-t"}, 4}, {SIGTERM, {"-p"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "signal " << c.signal << ", " << shown(c.options, c.threads));
        WaitingRun run(c.options, c.threads);
        ASSERT_TRUE(wait_until([&] { return waits_in_open(run.pid()); }));
        kill(run.pid(), c.signal);
        ASSERT_TRUE(wait_until([&] { return has_exited(run.pid()); }))
            << "still waiting for a writer";
        const ProgramResult result = run.run().finish();
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

// With several files the pipe's open comes after the files before it are
// reported: a stop there ends the run by the signal as well, their reports
// and the pipe's heading already out.
TEST(WaitingOpen, StopRequestInALaterFilesOpenEndsTheRunBySignal) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
    TempDir dir;
    const std::string first = dir.file("first.bin");
    write_file(first, as_text(random_bytes(1 << 20, 5)));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(::testing::Message() << "signal " << signal);
        WaitingRun run({"-t"}, 4, {first});
        ASSERT_TRUE(wait_until([&] { return waits_in_open(run.pid()); }));
        kill(run.pid(), signal);
        ASSERT_TRUE(wait_until([&] { return has_exited(run.pid()); }))
            << "still waiting for a writer";
        const ProgramResult result = run.run().finish();
        const ProgramResult alone = run_on_file({"-t"}, first);
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(result.out, "9," + first + "\n" + alone.out + "9," + run.path() + "\n");
    }
}

}  // namespace
}  // namespace rngscan
