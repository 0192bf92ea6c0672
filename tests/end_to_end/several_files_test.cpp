// Several files in one run: each file's part of the output is its own run's,
// after its heading (text) or record (CSV), in every form and with what is
// written along the input; the status is the worst file's; a stop on one
// file ends the run there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"
#include "support/verdict_inputs.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr std::size_t MIB = std::size_t{1} << 20;

bool has(const std::vector<std::string>& options, const std::string& option) {
    for (const std::string& o : options) {
        if (o == option) {
            return true;
        }
    }
    return false;
}

// The inputs, by name: "missing" is never made, "dir" is a directory.
class Files {
  public:
    Files() {
        // Past 1 MiB, so that -p reports at a doubling before the end.
        write_file(dir_.file("random"), as_text(random_bytes(MIB + 4321, 1)));
        write_file(dir_.file("counter"), as_text(counter_bytes(MIB)));
        write_file(dir_.file("suspect"), as_text(suspect_bytes(MIB)));
        write_file(dir_.file("small"), as_text(random_bytes(100, 1)));  // read, not mapped
        write_file(dir_.file("empty"), "");
        mkdir(dir_.file("dir").c_str(), 0700);
    }

    std::string path(const std::string& name) const { return dir_.file(name); }

    ProgramResult run(const std::vector<std::string>& options,
                      const std::vector<std::string>& names) const {
        std::vector<std::string> args = command(options);
        for (const std::string& name : names) {
            args.push_back(path(name));
        }
        return run_program(args);
    }

  private:
    TempDir dir_;
};

std::string shown(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        text += w + " ";
    }
    return text;
}

// What names a file of several: a heading line in text form, after an
// empty line but for the first; record 9 in CSV; nothing in JSON.
std::string heading(const std::vector<std::string>& options, const std::string& path, bool first) {
    if (has(options, "-j")) {
        return "";
    }
    if (has(options, "-t")) {
        return "9," + path + "\n";
    }
    return std::string(first ? "" : "\n") + "==> " + path + " <==\n";
}

// Each file's part, what it writes on standard output and on standard error,
// is that of a run on it alone, whatever the other files are and whether
// they could be read.
TEST(SeveralFiles, EachPartIsThatFilesOwnRun) {
    const std::vector<std::vector<std::string>> option_sets{
        {},
        {"-c"},
        {"-t"},
        {"-t", "-c"},
        {"-j"},
        {"-e"},
        {"-t", "-e"},
        {"-j", "-e"},
        {"-b", "-e"},
        {"-s", "256K"},
        {"-t", "-s", "256K"},
        {"-j", "-s", "512K"},
        {"-p"},
        {"-t", "-p"},
        {"-j", "-p"},
        {"-p", "-e"},
        {"-s", "1M", "-e"},
    };
    const std::vector<std::vector<std::string>> file_lists{
        {"random", "small"},
        {"random", "missing", "empty"},
        {"dir", "small", "random"},
        {"empty", "counter", "suspect"},
    };
    // A slow build takes every fourth set: a hundred runs of a megabyte each.
    const std::size_t step = SLOW_PROGRAM ? 4 : 1;
    const Files files;
    for (std::size_t set = 0; set < option_sets.size(); set += step) {
        const std::vector<std::string>& options = option_sets[set];
        std::map<std::string, ProgramResult> alone;
        for (const std::vector<std::string>& names : file_lists) {
            SCOPED_TRACE(shown(options) + "| " + shown(names));
            std::string out;
            std::string err;
            for (std::size_t k = 0; k < names.size(); ++k) {
                if (alone.count(names[k]) == 0) {
                    alone[names[k]] = files.run(options, {names[k]});
                }
                out += heading(options, files.path(names[k]), k == 0) + alone[names[k]].out;
                err += alone[names[k]].err;
            }
            const ProgramResult result = files.run(options, names);
            EXPECT_TRUE(same_text(out, result.out));
            EXPECT_EQ(result.err, err);
            EXPECT_EQ(result.signal, 0);
        }
    }
}

// With -e the status is the worst file's: FAIL, then SUSPECT, then TOO
// LITTLE DATA, then PASS; a file that could not be opened or read makes it
// 2 whatever the verdicts, and so it is without -e.
TEST(SeveralFiles, StatusIsTheWorstFiles) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> names;
        int status;
    };
    const std::vector<Case> cases{
        {{"-e"}, {"random", "random"}, 0},
        {{"-e"}, {"random", "small"}, 4},
        {{"-e"}, {"empty", "random"}, 4},
        {{"-e"}, {"small", "suspect", "random"}, 3},
        {{"-e"}, {"suspect", "small"}, 3},
        {{"-e"}, {"suspect", "counter", "random"}, 1},
        {{"-e"}, {"random", "counter", "small"}, 1},
        {{"-t", "-e"}, {"counter", "suspect"}, 1},
        {{"-j", "-e"}, {"random", "suspect"}, 3},
        {{"-e"}, {"counter", "missing"}, 2},
        {{"-e"}, {"missing", "counter"}, 2},
        {{"-e"}, {"random", "dir", "random"}, 2},
        {{"-e"}, {"suspect", "missing", "empty"}, 2},
        {{}, {"random", "counter"}, 0},
        {{}, {"random", "missing"}, 2},
        {{"-t"}, {"dir", "random"}, 2},
    };
    const Files files;
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.options) + "| " + shown(c.names));
        const ProgramResult result = files.run(c.options, c.names);
        EXPECT_EQ(result.status, c.status);
        // Every file was scanned, the one after a failure too.
        const std::string& last = files.path(c.names.back());
        if (c.names.back() != "missing" && c.names.back() != "dir" && !has(c.options, "-j")) {
            EXPECT_NE(result.out.find(heading(c.options, last, false)), std::string::npos);
        }
    }
}

// A file name may hold any byte but NUL and '/': the heading shows a newline
// (or any control) as an escape, so no name can write a line of its own, and
// the CSV record quotes it.
TEST(SeveralFiles, NameWithANewlineCannotForgeALine) {
    const Files files;
    const std::string forged = "x\nEntropy = 8.000000 bits per byte.\n\x1b[1A";
    write_file(files.path(forged), as_text(random_bytes(1000, 3)));
    const std::vector<std::string> names{"small", forged};
    const ProgramResult text = files.run({}, names);
    const std::string one = files.run({}, {forged}).out;
    EXPECT_EQ(text.out, "==> " + files.path("small") + " <==\n" + files.run({}, {"small"}).out +
                            "\n==> " + files.path("x") +
                            "\\nEntropy = 8.000000 bits per byte.\\n\\x1b[1A <==\n" + one);
    EXPECT_EQ(text.status, 0);
    const ProgramResult csv = files.run({"-t"}, names);
    EXPECT_EQ(csv.out, "9," + files.path("small") + "\n" + files.run({"-t"}, {"small"}).out +
                           "9,\"" + files.path(forged) + "\"\n" + files.run({"-t"}, {forged}).out);
    const ProgramResult json = files.run({"-j"}, names);
    EXPECT_EQ(lines_of(json.out).size(), 2u);
    EXPECT_NE(json.out.find("\"name\":\"" + files.path("x") +
                            "\\nEntropy = 8.000000 bits per byte.\\n\\u001b[1A\""),
              std::string::npos);
}

// Bytes in the pipe that nobody has read yet.
int unread(int fd) {
    int bytes = -1;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// SIGUSR1 reports on the file being scanned, the second of three, a named
// pipe the test feeds; SIGINT or SIGTERM then ends that file with its
// report, and the run with the signal: the third file is not scanned.
TEST(SeveralFiles, SignalsActOnTheFileBeingScanned) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "the signals would reach the emulator";
    }
    struct Case {
        int signal;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases{
        {SIGINT, {}},
        {SIGTERM, {"-t"}},
        {SIGINT, {"-e"}},
        {SIGTERM, {"-c"}},
    };
    const std::string bytes = as_text(random_bytes(300000, 7));
    constexpr std::size_t ASKED_AT = 1000;
    const Files files;
    const std::string fifo = files.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.options) + "signal " + std::to_string(c.signal));
        // Open at both ends: the program's open does not wait, and the
        // pipe ends only when the test closes it.
        const int feed = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(feed, 0);
        RunSettings settings;
        settings.stdout_path = files.path("out");
        std::vector<std::string> args = command(c.options);
        for (const char* name : {"small", "fifo", "random"}) {
            args.push_back(files.path(name));
        }
        ProgramRun run(args, settings);
        // Written whole however little the pipe holds, then read by the program.
        const auto written_and_read = [&](std::string_view part) {
            return wait_until([&] {
                       const ssize_t n = write(feed, part.data(), part.size());
                       part.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
                       return part.empty();
                   }) &&
                   wait_until([&] { return unread(feed) == 0; });
        };
        const auto reference = [&](std::size_t length) {
            return run_piped(command(c.options), bytes.substr(0, length)).out;
        };
        const bool csv = has(c.options, "-t");
        ASSERT_TRUE(written_and_read(std::string_view(bytes).substr(0, ASKED_AT)));
        kill(run.pid(), SIGUSR1);
        std::string expected = heading(c.options, files.path("small"), true) +
                               files.run(c.options, {"small"}).out +
                               heading(c.options, fifo, false) +
                               (csv ? "" : "Report after 1000 bytes:\n\n") + reference(ASKED_AT);
        ASSERT_TRUE(
            wait_until([&] { return read_file(files.path("out")).size() >= expected.size(); }));
        EXPECT_TRUE(same_text(expected, read_file(files.path("out"))));
        ASSERT_TRUE(written_and_read(std::string_view(bytes).substr(ASKED_AT)));
        kill(run.pid(), c.signal);
        ASSERT_TRUE(wait_until([&] { return has_exited(run.pid()); }));
        const ProgramResult result = run.finish();
        close(feed);
        const std::string whole = reference(bytes.size());
        expected += csv ? whole.substr(whole.find('\n') + 1)
                        : "\nInput interrupted after " + std::to_string(bytes.size()) +
                              " bytes.\n\n" + whole;
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_TRUE(same_text(expected, read_file(files.path("out"))));
        EXPECT_EQ(result.err, NOT_MAPPED + std::string(NOT_MAPPED));
    }
}

}  // namespace
}  // namespace rngscan
