// The request signals end to end: SIGUSR1 writes the report of every byte
// read so far and the scan goes on; SIGINT and SIGTERM end the input there,
// the report of every byte read is written, and the process ends by that
// signal. Piped inputs are signalled once the program has read every byte
// written, so the report must be that of exactly those bytes; a large sparse
// file is signalled while it is being scanned, and its report must be that
// of as many zero bytes as it says it read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr std::size_t MIB = std::size_t{1} << 20;

const std::string& input_bytes() {
    static const std::string bytes = as_text(random_bytes(12 * MIB, 81));
    return bytes;
}

// Every processor, as without the variable (which the test's own
// environment may set).
unsigned all_threads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

bool has(const std::vector<std::string>& options, const std::string& option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

std::string after_first_line(const std::string& text) {
    return text.substr(text.find('\n') + 1);
}

// A signal set in one of the masks of /proc/PID/status ("SigCgt", "ShdPnd").
bool in_status_mask(pid_t pid, const std::string& mask, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(mask + ":")) {
            const unsigned long long bits = std::stoull(line.substr(mask.size() + 1), nullptr, 16);
            return (bits >> (signal - 1)) & 1;
        }
    }
    return false;
}

// Bytes in the pipe that nobody has read yet.
int unread(int fd) {
    int bytes = -1;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// Writes all of `bytes` into the non-blocking `fd`, waiting for room as
// long as the reader takes; false when it takes longer than PATIENCE.
bool feed(int fd, std::string_view bytes) {
    const auto end = std::chrono::steady_clock::now() + PATIENCE;
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        pollfd room{fd, POLLOUT, 0};
        poll(&room, 1, 100);
    }
    return true;
}

// The run's result once it has ended, which must be within PATIENCE.
std::optional<ProgramResult> ended(ProgramRun& run) {
    if (!wait_until([&] { return has_exited(run.pid()); })) {
        return std::nullopt;
    }
    return run.finish();
}

// The program's run on the first `length` bytes of the input, alone.
ProgramResult prefix_run(std::size_t length, const std::vector<std::string>& options) {
    return run_piped(command(options), input_bytes().substr(0, length));
}

std::string report_of_prefix(std::size_t length, const std::vector<std::string>& options) {
    return prefix_run(length, options).out;
}

// What a signal adds before a report in text form; nothing in the other forms.
std::string text_line(const std::vector<std::string>& options, const std::string& line) {
    return has(options, "-t") || has(options, "-j") ? "" : line;
}

// A report asked for: under "Report after N bytes:" in text form, its
// records (the CSV header once) or its line in the others.
std::string requested_report(std::size_t length, const std::vector<std::string>& options,
                             bool first) {
    const std::string report = report_of_prefix(length, options);
    if (has(options, "-t") && !first) {
        return after_first_line(report);
    }
    return text_line(options, std::string(first ? "" : "\n") + "Report after " +
                                  std::to_string(length) + " bytes:\n\n") +
           report;
}

// The program reading a pipe that the test feeds and keeps open, its
// standard output in a file.
class PipedRun {
  public:
    PipedRun(const std::vector<std::string>& options, unsigned threads) {
        EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0);
        fcntl(ends_[1], F_SETFL, O_NONBLOCK);
        RunSettings settings;
        settings.stdin_fd = ends_[0];
        settings.stdout_path = dir_.file("out");
        settings.environment = {threads_setting(threads)};
        run_.emplace(command(options), settings);
    }
    ~PipedRun() {
        close(ends_[0]);
        close_input();
    }
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;

    // Writes the next `length` bytes of the input, and waits until the
    // program has read them all.
    ::testing::AssertionResult write_and_wait(std::size_t length) {
        if (!feed(ends_[1], std::string_view(input_bytes()).substr(written_, length))) {
            return ::testing::AssertionFailure() << "the program stopped reading";
        }
        written_ += length;
        if (!wait_until([&] { return unread(ends_[0]) == 0; })) {
            return ::testing::AssertionFailure() << "the program left bytes unread";
        }
        return ::testing::AssertionSuccess();
    }

    void signal(int number) { kill(run_->pid(), number); }

    // What the program has written so far, once it is at least `size` bytes.
    std::string output_of_size(std::size_t size) {
        wait_until([&] { return read_file(dir_.file("out")).size() >= size; });
        return read_file(dir_.file("out"));
    }

    void close_input() {
        if (ends_[1] >= 0) {
            close(ends_[1]);
            ends_[1] = -1;
        }
    }

    std::optional<ProgramResult> result() {
        std::optional<ProgramResult> result = ended(*run_);
        if (result) {
            result->out = read_file(dir_.file("out"));
        }
        return result;
    }

    std::size_t written() const { return written_; }

  private:
    TempDir dir_;
    int ends_[2] = {-1, -1};
    std::optional<ProgramRun> run_;
    std::size_t written_ = 0;
};

std::string description(const std::vector<std::string>& options, unsigned threads) {
    std::string text;
    for (const std::string& o : options) {
        text += o + " ";
    }
    return text + std::to_string(threads) + " threads";
}

// Short inputs are scanned by the reader alone; past 4 MiB the workers take
// part, and the bytes stop in the middle of a block.
const std::vector<std::size_t> PIPED_LENGTHS{1000, 5 * MIB + 12345};

// Two requests while the pipe stalls, each answered at once with the bytes
// read so far; then the input goes on to its end and the usual report.
TEST(SignalReports, ReportRequestOnAStalledPipe) {
    struct Case {
        std::vector<std::string> options;
        unsigned threads;
    };
    const std::vector<Case> cases{
        {{}, 1},           {{}, 4},           {{}, all_threads()},           {{"-t"}, 4},
        {{"-b", "-t"}, 1}, {{"-j", "-c"}, 4}, {{"-c", "-e"}, all_threads()},
    };
    for (const Case& c : cases) {
        for (const std::size_t first : PIPED_LENGTHS) {
            SCOPED_TRACE(::testing::Message()
                         << description(c.options, c.threads) << ", first " << first << " bytes");
            PipedRun run(c.options, c.threads);
            std::string expected;
            for (const std::size_t length : {first, first + 3 * MIB + 7}) {
                ASSERT_TRUE(run.write_and_wait(length - run.written()));
                run.signal(SIGUSR1);
                // An interim report carries the tests of -e too.
                expected += requested_report(length, c.options, expected.empty());
                EXPECT_TRUE(same_text(expected, run.output_of_size(expected.size())));
            }
            ASSERT_TRUE(run.write_and_wait(MIB + 3));
            run.close_input();
            const std::optional<ProgramResult> result = run.result();
            ASSERT_TRUE(result);
            const ProgramResult whole = prefix_run(run.written(), c.options);
            if (has(c.options, "-t")) {
                expected += after_first_line(whole.out);
            } else {
                expected += text_line(c.options, "\n") + whole.out;
            }
            EXPECT_EQ(result->signal, 0);
            EXPECT_EQ(result->status, whole.status);
            EXPECT_TRUE(same_text(expected, result->out));
        }
    }
}

// The input ends where the pipe stands, open as it is: the report of the
// bytes read, then the process ends by the signal, with no status of its own.
TEST(SignalReports, StopRequestEndsAPipeWhereItStands) {
    struct Case {
        int signal;
        std::vector<std::string> options;
        unsigned threads;
    };
    const std::vector<Case> cases{
        {SIGINT, {}, 1},
        {SIGINT, {}, 4},
        {SIGINT, {}, all_threads()},
        {SIGTERM, {}, 1},
        {SIGTERM, {}, 4},
        {SIGTERM, {}, all_threads()},
        {SIGINT, {"-t"}, 4},
        {SIGTERM, {"-b", "-t"}, 1},
        {SIGINT, {"-j"}, all_threads()},
        {SIGINT, {"-e"}, 4},
        {SIGTERM, {"-b", "-c"}, 4},
    };
    for (const Case& c : cases) {
        for (const std::size_t length : PIPED_LENGTHS) {
            SCOPED_TRACE(::testing::Message()
                         << "signal " << c.signal << ", " << description(c.options, c.threads)
                         << ", " << length << " bytes");
            PipedRun run(c.options, c.threads);
            ASSERT_TRUE(run.write_and_wait(length));
            run.signal(c.signal);
            const std::optional<ProgramResult> result = run.result();
            ASSERT_TRUE(result) << "still running with its input open";
            EXPECT_EQ(result->signal, c.signal);
            EXPECT_EQ(result->err, "");
            const std::string expected =
                text_line(c.options,
                          "Input interrupted after " + std::to_string(length) + " bytes.\n\n") +
                report_of_prefix(length, c.options);
            EXPECT_TRUE(same_text(expected, result->out));
        }
    }
}

constexpr off_t SPARSE_SIZE = off_t{64} << 30;
// A write of zeros for the reference runs: no allocation after a fork.
constexpr char ZEROS[std::size_t{1} << 16] = {};

// `length` zero bytes through a pipe into the program, as `head -c LENGTH
// /dev/zero | rngscan` would give them.
ProgramResult zeros_run(std::uint64_t length, const std::vector<std::string>& options) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t writer = fork();
    if (writer == 0) {
        close(ends[0]);
        for (std::uint64_t left = length; left > 0;) {
            const ssize_t n = write(ends[1], ZEROS, std::min<std::uint64_t>(left, sizeof ZEROS));
            if (n <= 0) {
                _exit(1);
            }
            left -= static_cast<std::uint64_t>(n);
        }
        _exit(0);
    }
    close(ends[1]);
    RunSettings settings;
    settings.stdin_fd = ends[0];
    ProgramResult result = run_program(command(options), settings);
    close(ends[0]);
    waitpid(writer, nullptr, 0);
    return result;
}

// The bytes a report covers: from the line naming them in text form, from
// record 1's count of samples in CSV (the last such line of `text`).
std::uint64_t bytes_named(const std::string& text, const std::string& line_start,
                          const std::vector<std::string>& options) {
    if (has(options, "-t")) {
        const std::size_t at = text.rfind("\n1,");
        return at == std::string::npos
                   ? 0
                   : std::stoull(text.substr(at + 3)) / (has(options, "-b") ? 8 : 1);
    }
    const std::size_t at = text.find(line_start);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + line_start.size()));
}

// Whether `text` holds `reports` whole reports: each ends with the line of
// the serial correlation in text form, with record 1 in CSV.
bool holds_reports(const std::string& text, std::size_t reports,
                   const std::vector<std::string>& options) {
    const std::string end = has(options, "-t") ? "\n1," : "Serial correlation coefficient is ";
    std::size_t found = 0;
    for (std::size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + 1)) {
        found += text.find('\n', at + 1) != std::string::npos;
    }
    return found >= reports;
}

// A 64 GiB file of zeros, all of it a hole: it reads at memory speed, and
// is still being scanned when the signals come.
TEST(SignalReports, NamedFileWhileItIsScanned) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
    TempDir dir;
    const std::string path = dir.file("sparse");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool sparse = ftruncate(fd, SPARSE_SIZE) == 0;
    close(fd);
    if (!sparse) {
        GTEST_SKIP() << "the file system refuses a file of 64 GiB";
    }
    struct Case {
        std::vector<int> signals;  // a report request first, then a stop
        std::vector<std::string> options;
        unsigned threads;
    };
    const std::vector<Case> cases{
        {{SIGINT}, {}, 1},
        {{SIGINT}, {}, 4},
        {{SIGINT}, {}, all_threads()},
        {{SIGTERM}, {}, 1},
        {{SIGTERM}, {}, 4},
        {{SIGTERM}, {}, all_threads()},
        {{SIGINT}, {"-t"}, 4},
        {{SIGTERM}, {"-b"}, all_threads()},
        {{SIGUSR1, SIGTERM}, {}, 4},
        {{SIGUSR1, SIGINT}, {"-b", "-t"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "signals " << c.signals.front() << " to " << c.signals.back() << ", "
                     << description(c.options, c.threads));
        // A loaded machine may not have scanned a byte yet: then again, later.
        for (std::chrono::milliseconds delay(500);; delay *= 2) {
            const std::string out_path = dir.file("out");
            RunSettings settings;
            settings.stdout_path = out_path;
            settings.environment = {threads_setting(c.threads)};
            std::vector<std::string> args = command(c.options);
            args.push_back(path);
            ProgramRun run(args, settings);
            ASSERT_TRUE(wait_until([&] {
                return in_status_mask(run.pid(), "SigCgt", SIGINT) &&
                       in_status_mask(run.pid(), "SigCgt", SIGUSR1);
            }));
            std::this_thread::sleep_for(delay);
            std::string expected;
            if (c.signals.size() == 2) {
                kill(run.pid(), SIGUSR1);
                ASSERT_TRUE(
                    wait_until([&] { return holds_reports(read_file(out_path), 1, c.options); }));
                const std::string shown = read_file(out_path);
                const std::uint64_t bytes = bytes_named(shown, "Report after ", c.options);
                expected =
                    text_line(c.options, "Report after " + std::to_string(bytes) + " bytes:\n\n") +
                    zeros_run(bytes, c.options).out;
                EXPECT_TRUE(same_text(expected, shown));
            }
            kill(run.pid(), c.signals.back());
            std::optional<ProgramResult> result = ended(run);
            ASSERT_TRUE(result) << "still running after the signal";
            EXPECT_EQ(result->signal, c.signals.back());
            EXPECT_EQ(result->err, "");
            const std::string out = read_file(out_path);
            const std::uint64_t bytes = bytes_named(out, "Input interrupted after ", c.options);
            if (bytes == 0 && delay < std::chrono::seconds(8)) {
                continue;
            }
            EXPECT_GT(bytes, 0u);
            EXPECT_LT(bytes, static_cast<std::uint64_t>(SPARSE_SIZE));
            const std::string report = zeros_run(bytes, c.options).out;
            if (has(c.options, "-t")) {
                expected += expected.empty() ? report : after_first_line(report);
            } else {
                expected += std::string(expected.empty() ? "" : "\n") + "Input interrupted after " +
                            std::to_string(bytes) + " bytes.\n\n" + report;
            }
            EXPECT_TRUE(same_text(expected, out));
            break;
        }
    }
}

// The report cannot be written (nobody reads the pipe it goes to): a second
// SIGINT ends the process all the same, whether the input is a named file or
// a pipe, and whichever thread is stuck in the write.
TEST(SignalReports, SecondInterruptEndsAStuckProcess) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer runs a handler only once the thread leaves the C
    // library (at its next intercepted call): a write that stdio makes into a
    // full pipe never returns, so neither SIGINT is ever handled.
    GTEST_SKIP() << "the thread sanitizer holds signals back until the blocked write returns";
#endif
    TempDir dir;
    write_file(dir.file("input"), input_bytes());
    for (const bool piped : {false, true}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(::testing::Message()
                         << (piped ? "piped, " : "named, ") << threads << " threads");
            RunSettings settings;
            settings.environment = {threads_setting(threads)};
            // The segment map's megabytes fill the pipe long before the input ends.
            std::vector<std::string> args = command({"-s", "64"});
            int input[2] = {-1, -1};
            pid_t writer = -1;
            if (piped) {
                ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
                writer = start_pipe_writer(input, input_bytes());
                settings.stdin_fd = input[0];
            } else {
                args.push_back(dir.file("input"));
            }
            int output[2];
            ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
            std::optional<ProgramRun> run;
            {
                // The child's standard output is the pipe's write end.
                static int write_end = -1;
                write_end = output[1];
                settings.before_exec = [] { dup2(write_end, STDOUT_FILENO); };
                run.emplace(args, settings);
            }
            close(output[1]);
            const int capacity = fcntl(output[0], F_GETPIPE_SZ);
            ASSERT_TRUE(wait_until([&] { return unread(output[0]) >= capacity; }));
            kill(run->pid(), SIGINT);
            ASSERT_TRUE(wait_until([&] { return !in_status_mask(run->pid(), "ShdPnd", SIGINT); }));
            EXPECT_FALSE(has_exited(run->pid()));
            kill(run->pid(), SIGINT);
            const std::optional<ProgramResult> result = ended(*run);
            close(output[0]);
            if (piped) {
                close(input[0]);
                waitpid(writer, nullptr, 0);
            }
            ASSERT_TRUE(result) << "still running after the second SIGINT";
            EXPECT_EQ(result->signal, SIGINT);
        }
    }
}

}  // namespace
}  // namespace rngscan
