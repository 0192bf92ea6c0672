// The program over the ways its input can arrive: mapped named files, small
// named files, standard input, named pipes, and inputs that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end/program_runs.h"
#include "scan/scan_plan.h"
#include "support/pipe_writer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

std::vector<std::uint8_t> text_bytes(std::size_t length) {
    static const std::string words[] = {"the ",  "quick ", "brown ", "fox ", "jumps ",
                                        "over ", "a ",     "lazy ",  "dog",  ".\n"};
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) {
        text += words[(i * 7 + i / 10) % 10];
    }
    return {text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Named files of 256 bytes or more are mapped and scanned in place; standard
// input is read in blocks (the sizes reach around the block length). Both
// must give the same report, to the last digit.
TEST(InputPaths, MappedFileAndStdinGiveTheSameReport) {
    struct Content {
        const char* name;
        std::vector<std::uint8_t> (*make)(std::size_t);
    };
    const Content contents[] = {
        {"random", [](std::size_t n) { return random_bytes(n, n); }},
        {"zeros", [](std::size_t n) { return std::vector<std::uint8_t>(n, 0); }},
        {"text", text_bytes},
    };
    const std::vector<std::string> option_sets[] = {{"-c"}, {"-b", "-c"}, {"-t"}};
    TempDir dir;
    const std::string path = dir.file("input");
    constexpr std::size_t B = STREAM_BLOCK_SIZE;
    for (const std::size_t size :
         {std::size_t{255}, std::size_t{256}, std::size_t{257}, std::size_t{1000},
          std::size_t{1024}, std::size_t{1025}, std::size_t{1030}, std::size_t{4097},
          std::size_t{100000}, B - 1, B, B + 1, 2 * B + 7}) {
        for (const Content& content : contents) {
            write_file(path, as_text(content.make(size)));
            for (const auto& options : option_sets) {
                SCOPED_TRACE(::testing::Message()
                             << size << " bytes of " << content.name << ", " << options.back()
                             << (options.size() > 1 ? " in bit mode" : ""));
                const ProgramResult by_name = run_on_file(options, path);
                const ProgramResult by_stdin = run_on_stdin(options, path);
                EXPECT_EQ(by_name.status, 0);
                EXPECT_EQ(by_name.err, size < 256 ? NOT_MAPPED : "");
                EXPECT_EQ(by_stdin.status, 0);
                EXPECT_EQ(by_stdin.err, "");
                EXPECT_NE(by_name.out, "");
                EXPECT_EQ(by_name.out, by_stdin.out);
            }
        }
    }
}

// Inputs that cannot be opened or read end the run with status 2 and no
// report (nor a segment map's header); a read error is not taken for the end
// of the input. Under the
// message a line names the input and the system's reason.
TEST(InputPaths, UnreadableInputEndsWithStatusTwo) {
    TempDir dir;
    const std::string missing = dir.file("missing");
    struct Case {
        const char* name;
        ProgramResult result;
        std::string err;
    };
    const Case cases[] = {
        {"missing file", run_on_file({}, missing),
         "File was not mapped.\nCould not open input.\nrngscan: " + missing +
             ": No such file or directory\n"},
        {"missing file, segment map", run_on_file({"-s", "1K"}, missing),
         "File was not mapped.\nCould not open input.\nrngscan: " + missing +
             ": No such file or directory\n"},
        {"directory", run_on_file({}, dir.path()),
         "File was not mapped.\nCould not read input.\nrngscan: " + dir.path() +
             ": Is a directory\n"},
        {"directory as standard input", run_on_stdin({"-b"}, dir.path()),
         "Could not read input.\nrngscan: standard input: Is a directory\n"},
        // A map of no bytes read is no map: not even its header.
        {"directory, segment map", run_on_file({"-s", "1M"}, dir.path()),
         "File was not mapped.\nCould not read input.\nrngscan: " + dir.path() +
             ": Is a directory\n"},
        {"directory as standard input, segment map in CSV", run_on_stdin({"-ts", "64"}, dir.path()),
         "Could not read input.\nrngscan: standard input: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.status, 2);
        EXPECT_EQ(c.result.err, c.err);
        EXPECT_EQ(c.result.out, "");
    }
}

TEST(InputPaths, ReportThatCannotBeWrittenEndsWithStatusTwo) {
    TempDir dir;
    const std::string large = dir.file("large");
    const std::string small = dir.file("small");
    write_file(large, as_text(random_bytes(5000, 1)));
    write_file(small, "Hello, world\n");
    struct Case {
        const char* name;
        ProgramResult result;
        std::string err;
    };
    const Case cases[] = {
        {"mapped file", run_on_file({}, large, "/dev/full"), ""},
        {"small named file", run_on_file({"-c"}, small, "/dev/full"), NOT_MAPPED},
        {"stdin", run_on_stdin({"-t"}, large, "/dev/full"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.status, 2);
        EXPECT_EQ(c.result.err, c.err + "Could not write report.\n");
    }
}

// Forks a child that writes `bytes` into the named pipe and exits. Only
// async-signal-safe calls between fork and _exit.
pid_t start_pipe_writer(const std::string& fifo, const std::vector<std::uint8_t>& bytes) {
    const char* path = fifo.c_str();
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path, O_WRONLY);
        std::size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t n = write(fd, data + done, size - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        _exit(done == size ? 0 : 1);
    }
    return pid;
}

// A program stuck waiting on the pipe would hang the test. After a while this
// child opens the pipe once for writing and closes it, which ends any such
// wait with an end of input; a correct run never notices it.
pid_t start_unblocker(const std::string& fifo) {
    const char* path = fifo.c_str();
    const pid_t pid = fork();
    if (pid == 0) {
        sleep(5);
        const int fd = open(path, O_WRONLY);
        if (fd >= 0) {
            close(fd);
        }
        _exit(0);
    }
    return pid;
}

void stop_child(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A named pipe has no size: it is read as a stream from the descriptor the
// program opened. A writer that is done before the program reads has left its
// bytes only in that open pipe; a writer larger than the pipe's buffer is
// still writing while the program reads.
TEST(InputPaths, NamedPipeIsReadWhole) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string plain = dir.file("plain");
    struct Case {
        const char* name;
        std::size_t size;
    };
    // The small case runs a few times: whether the writer is done before the
    // program reads is up to the scheduler, though it nearly always is.
    const Case cases[] = {{"small, writer done first", 1000},
                          {"small, writer done first", 1000},
                          {"small, writer done first", 1000},
                          {"larger than the pipe buffer", 300000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = random_bytes(c.size, c.size);
        write_file(plain, as_text(bytes));
        const ProgramResult expected = run_on_stdin({"-c"}, plain);

        const pid_t writer = start_pipe_writer(fifo, bytes);
        const pid_t unblocker = start_unblocker(fifo);
        const ProgramResult result = run_on_file({"-c"}, fifo);
        stop_child(unblocker);
        stop_child(writer);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, NOT_MAPPED);
        EXPECT_NE(result.out, "");
        EXPECT_EQ(result.out, expected.out);
    }
}

// A pseudo-file gives a size that is not its length (4096 for 23 bytes):
// the paths that cut a file into ranges by its size read it as a stream, and
// every form reports the bytes it holds, as they read from standard input.
TEST(InputPaths, PseudoFileIsReadAsItsBytes) {
    const std::string pseudo = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (access(pseudo.c_str(), R_OK) != 0) {
        GTEST_SKIP() << pseudo << " is not here";
    }
    TempDir dir;
    const std::string copy = dir.file("copy");
    write_file(copy, read_file(pseudo));
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{}, {"-e"}, {"-s", "64"}, {"-p", "-t"}}) {
        SCOPED_TRACE(options.empty() ? "the report alone" : options.front());
        const ProgramResult expected = run_on_stdin(options, copy);
        const ProgramResult result = run_on_file(options, pseudo);
        EXPECT_EQ(result.status, expected.status);
        EXPECT_EQ(result.out, expected.out);
    }
}

// Whoever starts the program may leave standard input non-blocking: a read
// of the empty pipe then fails with EAGAIN while the writer is still at work.
// That is not a read error; the program waits and reports every byte.
TEST(InputPaths, NonBlockingPipeWithSlowWriterIsReadWhole) {
    TempDir dir;
    const std::string plain = dir.file("plain");
    const std::string bytes = as_text(random_bytes(300000, 17));
    write_file(plain, bytes);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-c"}, std::vector<std::string>{"-b", "-t"}}) {
        SCOPED_TRACE(options.front());
        const ProgramResult expected = run_on_stdin(options, plain);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        const pid_t writer = testing_support::start_pipe_writer(ends, bytes, 16384, 2000);
        const ProgramResult result = ProgramRun(command(options), ends[0]).finish();
        close(ends[0]);
        int status = -1;
        waitpid(writer, &status, 0);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, expected.out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
    }
}

}  // namespace
}  // namespace rngscan
