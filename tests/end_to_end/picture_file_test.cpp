// The file of -g end to end: a path that cannot be written fails before
// anything is read; the picture takes its place whole once the report is
// out, with a new file's permissions; and no run leaves anything else behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr char NOT_WRITTEN[] = "Could not write picture.\n";
constexpr mode_t TEST_UMASK = 027;

void set_test_umask() {
    umask(TEST_UMASK);
}

std::set<std::string> names_in(const std::string& path) {
    std::set<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    closedir(dir);
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Standard input is a pipe that nobody writes: a program that read before
// it failed would wait for ever.
TEST(PictureFile, PathThatCannotBeWrittenFailsBeforeAnythingIsRead) {
    TempDir dir;
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("missing/picture.svg"), "No such file or directory"},
        {dir.path(), "Is a directory"},
        {dir.path() + "/", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        RunSettings settings;
        settings.stdin_fd = ends[0];
        ProgramRun run(command({"-s", "1K", "-g", c.path}), settings);
        const bool ended = wait_until([&] { return has_exited(run.pid()); });
        if (!ended) {
            kill(run.pid(), SIGKILL);
        }
        close(ends[1]);
        const ProgramResult result = run.finish();
        close(ends[0]);
        EXPECT_TRUE(ended) << "the program waited for its input";
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, NOT_WRITTEN + ("rngscan: " + c.path + ": ") + c.reason + "\n");
    }
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});
}

// A picture that is made replaces the old one with a new file's permissions;
// one that is not leaves the old one as it was; nothing else stays.
TEST(PictureFile, OnlyTheFinishedPictureIsLeft) {
    TempDir dir;
    const std::string input = dir.file("input");
    write_file(input, as_text(random_bytes(3000, 12)));
    const std::string picture = dir.file("picture.svg");
    constexpr char OLD_PICTURE[] = "an old picture, longer than nothing";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string stdin_path;
        int status;
        std::string err;
        bool replaced;
    };
    const Case cases[] = {
        {"written", {input}, "/dev/null", 0, "", true},
        {"written, -s", {"-s", "1K", input}, "/dev/null", 0, "", true},
        {"input that cannot be read",
         {},
         dir.path(),
         2,
         "Could not read input.\nrngscan: standard input: Is a directory\n",
         false},
        {"report that cannot be written",
         {input},
         "/dev/null",
         2,
         "Could not write report.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(picture, OLD_PICTURE);
        ASSERT_EQ(chmod(picture.c_str(), 0600), 0);
        std::vector<std::string> options{"-g", picture};
        options.insert(options.end(), c.options.begin(), c.options.end());
        RunSettings settings;
        settings.stdin_path = c.stdin_path;
        settings.before_exec = set_test_umask;
        if (c.err.starts_with("Could not write report")) {
            settings.stdout_path = "/dev/full";
        }
        const ProgramResult result = run_program(command(options), settings);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        const std::string now = read_file(picture);
        if (c.replaced) {
            EXPECT_TRUE(now.starts_with("<?xml") || now.starts_with("<svg")) << now.substr(0, 40);
            EXPECT_EQ(mode_of(picture), 0666 & ~TEST_UMASK);
        } else {
            EXPECT_EQ(now, OLD_PICTURE);
            EXPECT_EQ(mode_of(picture), 0600u);
        }
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"input", "picture.svg"}));
    }
}

// While the scan runs the old picture stays and the new one waits beside it,
// hidden; a stop ends the input, and the picture of what was read takes its
// place before the process ends by the signal.
TEST(PictureFile, NewPictureWaitsBesideTheOldOneUntilTheEnd) {
    TempDir dir;
    const std::string picture = dir.file("picture.svg");
    write_file(picture, "old");
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const std::string bytes = as_text(random_bytes(5000, 13));
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    RunSettings settings;
    settings.stdin_fd = ends[0];
    ProgramRun run(command({"-g", picture}), settings);
    const auto waiting = [&] {
        const std::set<std::string> names = names_in(dir.path());
        return names.size() == 2 && (*names.begin()).starts_with(".picture.svg.");
    };
    EXPECT_TRUE(wait_until(waiting)) << "no hidden file beside the picture";
    EXPECT_EQ(read_file(picture), "old");
    kill(run.pid(), SIGTERM);
    const ProgramResult result = run.finish();
    close(ends[1]);
    close(ends[0]);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_TRUE(read_file(picture).starts_with("<")) << read_file(picture);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"picture.svg"});
}

bool signal_pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("ShdPnd:")) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    return false;
}

int unread(int fd) {
    int bytes = -1;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// The segment map fills a pipe nobody reads, and a second SIGINT ends the
// stuck process: the hidden file goes with it.
TEST(PictureFile, SecondInterruptLeavesNoHiddenFile) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
    TempDir dir;
    write_file(dir.file("input"), as_text(random_bytes(std::size_t{1} << 20, 14)));
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    static int write_end = -1;
    write_end = output[1];
    RunSettings settings;
    settings.before_exec = [] { dup2(write_end, STDOUT_FILENO); };
    ProgramRun run(command({"-s", "64", "-g", dir.file("picture.svg"), dir.file("input")}),
                   settings);
    close(output[1]);
    const int capacity = fcntl(output[0], F_GETPIPE_SZ);
    ASSERT_TRUE(wait_until([&] { return unread(output[0]) >= capacity; }));
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << "the hidden file is there while the scan runs";
    kill(run.pid(), SIGINT);
    ASSERT_TRUE(wait_until([&] { return !signal_pending(run.pid(), SIGINT); }));
    kill(run.pid(), SIGINT);
    ASSERT_TRUE(wait_until([&] { return has_exited(run.pid()); }));
    const ProgramResult result = run.finish();
    close(output[0]);
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"input"});
}

// Standard output a pipe whose reader is gone: the process ends by SIGPIPE
// at its first line, on the main thread or a worker, and the hidden file
// goes with it.
TEST(PictureFile, ClosedOutputLeavesNoHiddenFile) {
    TempDir dir;
    write_file(dir.file("input"), as_text(random_bytes(std::size_t{4} << 20, 15)));
    static int write_end = -1;
    const auto to_closed_pipe = [] {
        std::signal(SIGPIPE, SIG_DFL);
        dup2(write_end, STDOUT_FILENO);
    };
    for (const auto& options : std::vector<std::vector<std::string>>{{"-s", "64K"}, {"-p"}, {}}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(::testing::Message()
                         << options.size() << " options, " << threads << " threads");
            int output[2];
            ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
            close(output[0]);
            write_end = output[1];
            RunSettings settings;
            settings.environment = {threads_setting(threads)};
            settings.before_exec = to_closed_pipe;
            std::vector<std::string> args = command(options);
            args.insert(args.end(), {"-g", dir.file("picture.svg"), dir.file("input")});
            const ProgramResult result = run_program(args, settings);
            close(output[1]);
            EXPECT_EQ(result.signal, SIGPIPE);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"input"});
        }
    }
}

}  // namespace
}  // namespace rngscan
