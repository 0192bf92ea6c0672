// The program reading a pipe fed slowly, with standard error on a terminal,
// turned off, or not a terminal at all: the progress line shows only on a
// terminal, is erased before the program ends, and never touches standard
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/pipe_writer.h"
#include "support/pseudo_terminal.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

// 3 MiB in 48 pieces, 52 ms apart: about 2.5 s, past the first draw at one
// second, and every stream and pipe block (256 and 768 KiB) done well before
// the end, so that some line shows bytes read.
constexpr std::size_t INPUT_SIZE = std::size_t{3} << 20;
constexpr std::size_t PIECE = std::size_t{64} << 10;
constexpr useconds_t PAUSE_US = 52000;

constexpr char ERASE_LINE[] = "\r\033[K";
constexpr char LINE_START[] = "\rRead ";

// The descriptors the child's standard error and output are put on (the
// run's captured files when -1); set before the fork, so the child sees them.
int child_stderr = -1;
int child_stdout = -1;

void put_child_stderr() {
    if (child_stderr >= 0) {
        dup2(child_stderr, STDERR_FILENO);
    }
    if (child_stdout >= 0) {
        dup2(child_stdout, STDOUT_FILENO);
    }
}

const std::string& input_bytes() {
    static const std::string bytes = as_text(random_bytes(INPUT_SIZE, 33));
    return bytes;
}

// The report with standard error a file and the bytes all at once.
const std::string& expected_report() {
    static const std::string report = run_piped(command({}), input_bytes()).out;
    return report;
}

// The program reading the bytes as they are written into a pipe, its
// standard output captured in a file unless `stdout_fd` is given.
ProgramResult run_slowly(const std::vector<std::string>& environment, int stderr_fd,
                         const std::vector<std::string>& options = {}, int stdout_fd = -1) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t writer = start_pipe_writer(ends, input_bytes(), PIECE, PAUSE_US);
    RunSettings settings;
    settings.stdin_fd = ends[0];
    settings.environment = environment;
    child_stderr = stderr_fd;
    child_stdout = stdout_fd;
    settings.before_exec = put_child_stderr;
    ProgramResult result = run_program(command(options), settings);
    child_stdout = -1;
    close(ends[0]);
    waitpid(writer, nullptr, 0);
    return result;
}

// One thread reads the pipe and scans it (the reader alone); two make a
// reader and a worker.
TEST(ProgressTerminal, LineIsDrawnAndErasedBeforeTheReport) {
    ASSERT_EQ(expected_report().substr(0, 7), "Entropy");
    for (const char* threads : {"RNGSCAN_THREADS=1", "RNGSCAN_THREADS=2"}) {
        SCOPED_TRACE(threads);
        PseudoTerminal terminal;
        terminal.start_collecting();
        const ProgramResult result = run_slowly({threads}, terminal.slave());
        const std::string& shown = terminal.stop_collecting();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected_report());
        ASSERT_NE(shown.find(LINE_START), std::string::npos) << shown;
        // The count moves: some line shows bytes read.
        bool counted = false;
        for (std::size_t at = shown.find(LINE_START); at != std::string::npos;
             at = shown.find(LINE_START, at + 1)) {
            counted = counted || shown.compare(at, 10, "\rRead 0 B ") != 0;
        }
        EXPECT_TRUE(counted) << shown;
        // A pipe's size is not known: no share and no time left.
        EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
        EXPECT_EQ(shown.find("left"), std::string::npos) << shown;
        // Lines only, each drawn over the one before, the last one erased.
        EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with(ERASE_LINE)) << shown;
    }
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A segment line every 64 KiB, about every 50 ms. Written to a file, it
// leaves the line showing: erased once, at the end. Written to the line's
// own terminal, it comes only after the line is erased: every drawn line is
// followed by another drawing or by the erase, never by other text.
TEST(ProgressTerminal, SegmentLinesEraseTheLineOnlyOnItsTerminal) {
    const std::vector<std::string> options{"-s", "64K"};
    {
        SCOPED_TRACE("standard output a file");
        PseudoTerminal terminal;
        terminal.start_collecting();
        const ProgramResult result = run_slowly({}, terminal.slave(), options);
        const std::string& shown = terminal.stop_collecting();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, run_piped(command(options), input_bytes()).out);
        EXPECT_GE(count_of(shown, LINE_START), 3u) << shown;
        EXPECT_EQ(count_of(shown, ERASE_LINE), 1u) << shown;
        EXPECT_TRUE(shown.ends_with(ERASE_LINE)) << shown;
    }
    {
        SCOPED_TRACE("standard output the same terminal");
        PseudoTerminal terminal;
        terminal.start_collecting();
        const ProgramResult result = run_slowly({}, terminal.slave(), options, terminal.slave());
        const std::string& shown = terminal.stop_collecting();
        EXPECT_EQ(result.status, 0);
        ASSERT_NE(shown.find(LINE_START), std::string::npos) << shown;
        EXPECT_NE(shown.find("Serial-Correlation"), std::string::npos) << shown;
        for (std::size_t at = shown.find(LINE_START); at != std::string::npos;
             at = shown.find(LINE_START, at + 1)) {
            const std::size_t drawn_end = shown.find("\033[K", at);
            ASSERT_NE(drawn_end, std::string::npos) << shown;
            const std::size_t next = drawn_end + 3;
            EXPECT_TRUE(next == shown.size() || shown[next] == '\r') << shown.substr(at, 200);
        }
    }
}

TEST(ProgressTerminal, NoLineWhenTurnedOffOrNotATerminal) {
    ASSERT_EQ(expected_report().substr(0, 7), "Entropy");
    {
        SCOPED_TRACE("RNGSCAN_PROGRESS=0 on a terminal");
        PseudoTerminal terminal;
        terminal.start_collecting();
        const ProgramResult result = run_slowly({"RNGSCAN_PROGRESS=0"}, terminal.slave());
        EXPECT_EQ(terminal.stop_collecting(), "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected_report());
    }
    {
        SCOPED_TRACE("standard error a file");
        const ProgramResult result = run_slowly({}, -1);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected_report());
    }
    {
        SCOPED_TRACE("standard error a pipe");
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const ProgramResult result = run_slowly({}, ends[1]);
        close(ends[1]);
        // The program and the writer have ended: every write end is closed.
        const std::string err = read_file("/dev/fd/" + std::to_string(ends[0]));
        close(ends[0]);
        EXPECT_EQ(err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected_report());
    }
}

}  // namespace
}  // namespace rngscan
