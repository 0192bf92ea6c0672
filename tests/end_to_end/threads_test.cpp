// The program on many threads: every thread count prints the report of one,
// on named files, redirected standard input and pipes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

// Large enough for every way to scan on threads, with a last range that is
// short and not a whole number of Monte Carlo groups.
TEST(Threads, EveryThreadCountPrintsTheReportOfOne) {
    const std::string bytes = as_text(random_bytes((std::size_t{13} << 20) + 12347, 21));
    TempDir dir;
    const std::string path = dir.file("input");
    write_file(path, bytes);
    for (const auto& options : {std::vector<std::string>{"-c"}, std::vector<std::string>{"-bt"}}) {
        RunSettings one;
        one.environment = {threads_setting(1)};
        const ProgramResult expected = run_way(Way::named, options, path, bytes, one);
        ASSERT_EQ(expected.status, 0);
        for (const Way way : {Way::named, Way::redirected, Way::piped}) {
            for (unsigned threads = 1; threads <= 16; ++threads) {
                SCOPED_TRACE(::testing::Message() << options[0] << ", way " << int(way) << ", "
                                                  << threads << " threads");
                RunSettings settings;
                settings.environment = {threads_setting(threads)};
                const ProgramResult result = run_way(way, options, path, bytes, settings);
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(result.out, expected.out);
            }
        }
    }
}

// Standard input redirected from a file that a shell has already read a
// part of: the report covers the bytes from where the input stands.
TEST(Threads, RedirectedFileIsReadFromWhereItStands) {
    const std::string bytes = as_text(random_bytes((std::size_t{9} << 20) + 5, 4));
    constexpr std::size_t ALREADY_READ = 1001;
    TempDir dir;
    write_file(dir.file("whole"), bytes);
    write_file(dir.file("rest"), bytes.substr(ALREADY_READ));
    const ProgramResult expected = run_on_file({}, dir.file("rest"));
    ASSERT_EQ(expected.status, 0);
    const int fd = open(dir.file("whole").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, ALREADY_READ, SEEK_SET), static_cast<off_t>(ALREADY_READ));
    RunSettings settings;
    settings.stdin_fd = fd;
    settings.environment = {threads_setting(4)};
    const ProgramResult result = run_program(command({}), settings);
    close(fd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected.out);
}

// The first line is the one scripts match; the second names the value and
// the range.
TEST(Threads, SettingThatIsNotAPositiveWholeNumberEndsTheRun) {
    TempDir dir;
    write_file(dir.file("input"), as_text(random_bytes(1000, 1)));
    for (const char* value :
         {"0", "", "-2", "two", "2x", " 2", "1.5", "99999999999999999999", "1025", "2000"}) {
        SCOPED_TRACE(::testing::Message() << '"' << value << '"');
        RunSettings settings;
        settings.environment = {std::string("RNGSCAN_THREADS=") + value};
        std::vector<std::string> args = command({});
        args.push_back(dir.file("input"));
        const ProgramResult result = run_program(args, settings);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "RNGSCAN_THREADS must be a positive whole number.\n"
                  "rngscan: RNGSCAN_THREADS=" +
                      std::string(value) + ": takes a whole number from 1 to 1024\n");
    }
    RunSettings most;
    most.environment = {"RNGSCAN_THREADS=1024"};
    std::vector<std::string> args = command({});
    args.push_back(dir.file("input"));
    EXPECT_EQ(run_program(args, most).status, 0);
}

// A kernel set named by RNGSCAN_KERNELS that this build or processor has not
// ends the run before the input is read; one it has prints the same report.
TEST(Threads, KernelSetNamedThatCannotRunEndsTheRun) {
    TempDir dir;
    write_file(dir.file("input"), as_text(random_bytes(1000, 1)));
    const std::vector<std::string> known = {"avx512", "avx2", "portable"};
    const ProgramResult fastest = run_on_file({}, dir.file("input"));
    for (const char* value : {"", "AVX2", "sse2", "portable ", "avx512", "avx2", "portable"}) {
        SCOPED_TRACE(::testing::Message() << '"' << value << '"');
        RunSettings settings;
        settings.environment = {std::string("RNGSCAN_KERNELS=") + value};
        std::vector<std::string> args = command({});
        args.push_back(dir.file("input"));
        const ProgramResult result = run_program(args, settings);
        const bool named = std::find(known.begin(), known.end(), value) != known.end();
        if (result.status == 0) {
            EXPECT_TRUE(named) << "an unknown name was taken";
            EXPECT_EQ(result.out, fastest.out);
            continue;
        }
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // A name of a set this build has (but this processor cannot run) is
        // said to be so; any other is answered with the names this build
        // has, fastest first.
        const std::string listed = "RNGSCAN_KERNELS must be one of: ";
        if (result.err.rfind(listed, 0) == 0) {
            EXPECT_TRUE(result.err.ends_with("portable.\n")) << result.err;
            const std::string names = result.err.substr(listed.size());
            EXPECT_TRUE(!named || names.find(std::string(value) + ",") == std::string::npos)
                << "a set this build has was called unknown: " << result.err;
        } else {
            EXPECT_TRUE(named) << result.err;
            EXPECT_EQ(result.err, std::string("RNGSCAN_KERNELS=") + value +
                                      ": this processor cannot run it.\n");
        }
    }
}

// A pipe that hands over one byte per write is still read to its end.
TEST(Threads, PipeWrittenOneByteAtATimeIsReadWhole) {
    const std::string bytes = as_text(random_bytes(100003, 8));
    TempDir dir;
    write_file(dir.file("input"), bytes);
    const ProgramResult expected = run_on_file({"-c"}, dir.file("input"));
    RunSettings settings;
    settings.environment = {threads_setting(4)};
    const ProgramResult result = run_piped(command({"-c"}), bytes, settings, 1);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected.out);
}

// A user allowed no more processes than it runs cannot start threads: the
// scan goes on with the threads it has, down to the one it runs on.
TEST(Threads, ScanGoesOnWhenNoThreadCanBeStarted) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "the emulator starts threads of its own";
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as a user whose processes it can limit";
    }
    const std::string bytes = as_text(random_bytes((std::size_t{11} << 20) + 3, 6));
    TempDir dir;
    const std::string path = dir.file("input");
    write_file(path, bytes);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    RunSettings one;
    one.environment = {threads_setting(1)};
    const ProgramResult expected = run_way(Way::named, {}, path, bytes, one);
    RunSettings settings;
    // The leak checker of a sanitizer build needs a thread of its own at exit.
    settings.environment = {threads_setting(8), "ASAN_OPTIONS=detect_leaks=0"};
    settings.before_exec = [] {
        constexpr uid_t NOBODY = 65534;
        const rlimit one_process{1, 1};
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0 || setrlimit(RLIMIT_NPROC, &one_process)) {
            _exit(126);
        }
    };
    for (const Way way : {Way::named, Way::redirected, Way::piped}) {
        SCOPED_TRACE(::testing::Message() << "way " << int(way));
        const ProgramResult result = run_way(way, {}, path, bytes, settings);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, expected.out);
    }
}

}  // namespace
}  // namespace rngscan
