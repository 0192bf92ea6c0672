// Standard output a pipe whose reader is gone, as in "rngscan -p FILE | head":
// every path ends the process by SIGPIPE, quietly, whichever thread's write
// meets the closed pipe. Where the process starts with SIGPIPE ignored or
// blocked, or the output fails otherwise (a full device), the run says
// "Could not write report." and ends with status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr std::size_t MIB = std::size_t{1} << 20;
// A power of two: -p writes no report after its last doubling, so past the
// first megabytes only the scan's workers write.
constexpr std::size_t INPUT_SIZE = 16 * MIB;
// A pipe is read by the program's own thread alone up to here, and its
// reports up to here are that thread's.
constexpr std::size_t READ_ALONE = 5 * MIB;

const std::string& input_bytes() {
    static const std::string bytes = as_text(random_bytes(INPUT_SIZE, 29));
    return bytes;
}

// When the reader closes its end: before the program starts, or once it has
// read `marker` (the reports of the bytes the program's own thread reads
// alone) and before the rest of the piped input is written.
struct Reader {
    const char* name;
    std::string marker;  // empty: closed before the start
};

const Reader CLOSED_FIRST{"closed first", ""};
const Reader AFTER_FOUR_MIB{"closes after the report at 4 MiB", "Report after 4194304 bytes:\n"};
const Reader AFTER_SOME_SEGMENTS{"closes after 256 segments", "\n      262144       1024 "};

// How the program starts with SIGPIPE: as by default, ignored (as a
// service manager may start it) or blocked.
enum class Sigpipe { by_default, ignored, blocked };

// What the child does before the program starts; set before the fork.
int child_output = -1;
Sigpipe child_sigpipe = Sigpipe::by_default;

void set_up_child() {
    dup2(child_output, STDOUT_FILENO);
    std::signal(SIGPIPE, child_sigpipe == Sigpipe::ignored ? SIG_IGN : SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(child_sigpipe == Sigpipe::blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipe_signal, nullptr);
}

// The test writes into pipes whose reader may be gone: it must see EPIPE,
// not die of SIGPIPE.
class SigpipeIgnoredHere {
  public:
    SigpipeIgnoredHere() : before_(std::signal(SIGPIPE, SIG_IGN)) {}
    ~SigpipeIgnoredHere() { std::signal(SIGPIPE, before_); }
    SigpipeIgnoredHere(const SigpipeIgnoredHere&) = delete;
    SigpipeIgnoredHere& operator=(const SigpipeIgnoredHere&) = delete;

  private:
    void (*before_)(int);
};

struct Case {
    Way way;
    std::vector<std::string> options;
    unsigned threads;
    Reader reader;
    Sigpipe sigpipe = Sigpipe::by_default;
};

std::string shown(const Case& c) {
    std::ostringstream text;
    text << way_name(c.way) << ", ";
    for (const std::string& o : c.options) {
        text << o << ' ';
    }
    text << c.threads << " threads, reader " << c.reader.name
         << (c.sigpipe == Sigpipe::ignored   ? ", SIGPIPE ignored"
             : c.sigpipe == Sigpipe::blocked ? ", SIGPIPE blocked"
                                             : "");
    return text.str();
}

// Feeds the piped input and reads the output as `reader` says, without
// waiting on one while the program waits on the other. False when the
// program stopped reading for PATIENCE.
bool feed_and_read(int input, int& output, std::string_view bytes, const Reader& reader) {
    std::string seen;
    std::size_t written = 0;
    const auto end = std::chrono::steady_clock::now() + PATIENCE;
    while (written < bytes.size()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // The rest of the input only once the reader is gone.
        const std::size_t allowed = output >= 0 ? READ_ALONE : bytes.size();
        pollfd fds[2] = {{written < allowed ? input : -1, POLLOUT, 0}, {output, POLLIN, 0}};
        poll(fds, 2, 100);
        if (written < allowed && (fds[0].revents & (POLLOUT | POLLERR)) != 0) {
            const ssize_t n = write(input, bytes.data() + written, allowed - written);
            if (n < 0 && errno == EPIPE) {
                return true;  // the program has ended
            }
            written += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if (output >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[4096];
            const ssize_t n = read(output, buffer, sizeof buffer);
            seen.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            if (n <= 0 || seen.find(reader.marker) != std::string::npos) {
                close(output);
                output = -1;
            }
        }
    }
    return true;
}

std::optional<ProgramResult> run_case(const Case& c, const std::string& path) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    int input[2] = {-1, -1};
    if (c.way == Way::piped && pipe2(input, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    if (c.reader.marker.empty()) {
        close(output[0]);
        output[0] = -1;
    }
    child_output = output[1];
    child_sigpipe = c.sigpipe;
    RunSettings settings;
    settings.environment = {threads_setting(c.threads)};
    settings.before_exec = set_up_child;
    std::vector<std::string> args = command(c.options);
    if (c.way == Way::named) {
        args.push_back(path);
    } else {
        settings.stdin_fd = input[0];
    }
    ProgramRun run(args, settings);
    close(output[1]);
    bool fed = true;
    if (c.way == Way::piped) {
        close(input[0]);
        fcntl(input[1], F_SETFL, O_NONBLOCK);
        fed = feed_and_read(input[1], output[0], input_bytes(), c.reader);
        close(input[1]);
    } else if (output[0] >= 0) {
        char buffer[4096];
        std::string seen;
        for (ssize_t n = 1; n > 0 && seen.find(c.reader.marker) == std::string::npos;) {
            n = read(output[0], buffer, sizeof buffer);
            seen.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    if (output[0] >= 0) {
        close(output[0]);
    }
    if (!fed || !wait_until([&] { return has_exited(run.pid()); })) {
        return std::nullopt;
    }
    return run.finish();
}

TEST(ClosedOutput, EveryPathEndsBySigpipe) {
    const SigpipeIgnoredHere ignored;
    TempDir dir;
    const std::string path = dir.file("input");
    write_file(path, input_bytes());
    const std::vector<std::string> doublings{"-p"};
    const std::vector<std::string> tests_at_doublings{"-e", "-p"};
    const std::vector<std::string> segments{"-s", "1K"};
    const std::vector<Case> cases{
        {Way::named, {}, 1, CLOSED_FIRST},
        {Way::named, {}, 4, CLOSED_FIRST},
        {Way::named, doublings, 1, CLOSED_FIRST},
        {Way::named, doublings, 4, CLOSED_FIRST},
        {Way::named, tests_at_doublings, 4, CLOSED_FIRST},
        {Way::named, segments, 1, CLOSED_FIRST},
        {Way::named, segments, 4, CLOSED_FIRST},
        {Way::named, segments, 4, AFTER_SOME_SEGMENTS},
        {Way::piped, {}, 1, CLOSED_FIRST},
        {Way::piped, {}, 4, CLOSED_FIRST},
        {Way::piped, doublings, 1, AFTER_FOUR_MIB},
        {Way::piped, doublings, 4, AFTER_FOUR_MIB},
        {Way::piped, tests_at_doublings, 4, AFTER_FOUR_MIB},
        {Way::piped, segments, 1, AFTER_SOME_SEGMENTS},
        {Way::piped, segments, 4, AFTER_SOME_SEGMENTS},
        {Way::piped, segments, 4, CLOSED_FIRST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c));
        const std::optional<ProgramResult> result = run_case(c, path);
        ASSERT_TRUE(result) << "still running";
        EXPECT_EQ(result->signal, SIGPIPE);
        EXPECT_EQ(result->err, "");
    }
}

// A closed pipe where SIGPIPE is ignored or blocked, and a full device, are
// write failures like any other, on the workers' writes too.
TEST(ClosedOutput, IgnoredSigpipeAndFullDeviceFailTheRun) {
    const SigpipeIgnoredHere ignored;
    TempDir dir;
    const std::string path = dir.file("input");
    write_file(path, input_bytes());
    const std::vector<Case> cases{
        {Way::named, {}, 4, CLOSED_FIRST, Sigpipe::ignored},
        {Way::named, {"-p"}, 4, CLOSED_FIRST, Sigpipe::ignored},
        {Way::piped, {"-p"}, 4, AFTER_FOUR_MIB, Sigpipe::ignored},
        {Way::piped, {"-s", "1K"}, 1, AFTER_SOME_SEGMENTS, Sigpipe::ignored},
        {Way::piped, {"-s", "1K"}, 4, AFTER_SOME_SEGMENTS, Sigpipe::ignored},
        {Way::named, {"-p"}, 4, CLOSED_FIRST, Sigpipe::blocked},
        {Way::piped, {"-p"}, 4, AFTER_FOUR_MIB, Sigpipe::blocked},
        {Way::piped, {"-s", "1K"}, 4, AFTER_SOME_SEGMENTS, Sigpipe::blocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c));
        const std::optional<ProgramResult> result = run_case(c, path);
        ASSERT_TRUE(result) << "still running";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->status, 2);
        EXPECT_EQ(result->err, "Could not write report.\n");
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-p"}, std::vector<std::string>{"-s", "1K"}}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(::testing::Message() << options.front() << ", " << threads << " threads");
            RunSettings settings;
            settings.stdout_path = "/dev/full";
            settings.environment = {threads_setting(threads)};
            const ProgramResult full = run_way(Way::named, options, path, input_bytes(), settings);
            EXPECT_EQ(full.signal, 0);
            EXPECT_EQ(full.status, 2);
            EXPECT_EQ(full.err, "Could not write report.\n");
        }
    }
}

}  // namespace
}  // namespace rngscan
