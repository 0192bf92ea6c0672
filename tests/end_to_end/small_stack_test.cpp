// The program under a 16 KiB stack limit, set by a shell that then runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/pipe_writer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

// The kernel puts the environment at the top of the stack and starts the
// stack up to 8 KiB below it at random; the dynamic loader then needs over
// 5 KiB before any code of the program runs. With the test's environment a
// plain C program linked with libm fails that way now and then, so the shell
// runs with an empty one: what is left of the limit is the program's.
std::vector<std::string> under_small_stack(const std::vector<std::string>& program_args) {
    std::vector<std::string> args{
        "/usr/bin/env", "-i", "/bin/bash", "-c", "ulimit -s 16 && exec \"$@\"", "bash"};
    args.insert(args.end(), program_args.begin(), program_args.end());
    return args;
}

// A crash came in a fair share of runs, at random (the stack's start moves
// from run to run), so every way in is run many times, on an input that one
// thread scans and on one large enough for every thread. Each run must print
// the report of a run without the limit.
TEST(SmallStack, EveryInputPathRunsUnderSixteenKib) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "the stack limit would bind the emulator";
    }
    constexpr int RUNS = 8;
    TempDir dir;
    const std::string path = dir.file("input");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime, with its lazily bound interceptors and its wide "
                    "frames, needs more stack than the limit leaves";
#endif
    for (const std::size_t size : {std::size_t{100000}, (std::size_t{13} << 20) + 1}) {
        const std::string bytes = as_text(random_bytes(size, 16));
        write_file(path, bytes);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, std::vector<std::string>{"-b"}}) {
            const ProgramResult expected = run_on_file(options, path);
            ASSERT_EQ(expected.status, 0);
            std::vector<std::string> named = command(options);
            named.push_back(path);
            const std::vector<std::string> unnamed = command(options);
            for (int run = 0; run < RUNS; ++run) {
                SCOPED_TRACE(::testing::Message()
                             << size << " bytes, " << (options.empty() ? "byte" : "bit")
                             << " mode, run " << run);
                const ProgramResult by_name = run_program(under_small_stack(named));
                EXPECT_EQ(by_name.status, 0) << "named file";
                EXPECT_EQ(by_name.out, expected.out) << "named file";

                const ProgramResult by_stdin = run_program(under_small_stack(unnamed), path);
                EXPECT_EQ(by_stdin.status, 0) << "standard input";
                EXPECT_EQ(by_stdin.out, expected.out) << "standard input";

                int ends[2];
                ASSERT_EQ(pipe(ends), 0);
                const pid_t writer = start_pipe_writer(ends, bytes);
                const ProgramResult by_pipe =
                    ProgramRun(under_small_stack(unnamed), ends[0]).finish();
                close(ends[0]);
                waitpid(writer, nullptr, 0);
                EXPECT_EQ(by_pipe.status, 0) << "pipe";
                EXPECT_EQ(by_pipe.out, expected.out) << "pipe";
            }
        }
    }
}

}  // namespace
}  // namespace rngscan
