// -e end to end: the report it follows is the one printed without it, its
// last line is the verdict, the exit status is the verdict's, and every error
// still ends with status 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/verdict_inputs.h"

namespace rngscan {
namespace {

using namespace testing_support;

std::string last_line(const std::string& out) {
    const std::size_t end = out.empty() ? 0 : out.size() - 1;
    const std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

TEST(VerdictRuns, StatusAndSectionAfterTheUnchangedReport) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> plain;  // the options without -e
        std::string evaluate;            // the -e word
        int status;
        std::string verdict;  // the beginning of the last line
    };
    const std::size_t mib = std::size_t{1} << 20;
    const std::vector<Case> cases{
        {"random", random_bytes(mib, 1), {}, "-e", 0, "Verdict: PASS ("},
        {"random, bits, csv", random_bytes(mib, 1), {"-b", "-t"}, "-E", 0, "8,PASS,7,"},
        {"counter", counter_bytes(mib), {}, "-e", 1, "Verdict: FAIL ("},
        {"counter, histogram", counter_bytes(mib), {"-c"}, "-e", 1, "Verdict: FAIL ("},
        {"counter, csv with histogram", counter_bytes(mib), {"-tc"}, "-e", 1, "8,FAIL,20,"},
        {"one bit 4.3 sigma high", suspect_bytes(mib), {}, "-e", 3, "Verdict: SUSPECT ("},
        {"100 bytes", random_bytes(100, 1), {}, "-e", 4, "Verdict: TOO LITTLE DATA ("},
        {"empty, csv", {}, {"-t"}, "-e", 4, "8,TOO LITTLE DATA,0,"},
    };
    TempDir dir;
    const std::string path = dir.file("input");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, as_text(c.bytes));
        std::vector<std::string> with = c.plain;
        with.push_back(c.evaluate);
        const ProgramResult plain = run_on_file(c.plain, path);
        const ProgramResult by_name = run_on_file(with, path);
        const ProgramResult by_stdin = run_on_stdin(with, path);
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(by_name.status, c.status);
        EXPECT_EQ(by_stdin.status, c.status);
        EXPECT_EQ(by_name.err, plain.err);
        EXPECT_EQ(by_stdin.err, "");
        EXPECT_EQ(by_name.out.substr(0, plain.out.size()), plain.out);
        EXPECT_GT(by_name.out.size(), plain.out.size());
        EXPECT_EQ(by_stdin.out, by_name.out);
        EXPECT_EQ(last_line(by_name.out).substr(0, c.verdict.size()), c.verdict);
    }
}

// A verdict is only given for a report that was written: a lost report, an
// input that cannot be opened or read stay status 2 whatever the data.
TEST(VerdictRuns, ErrorsStayStatusTwo) {
    TempDir dir;
    const std::string counter = dir.file("counter");
    write_file(counter, as_text(counter_bytes(std::size_t{1} << 20)));
    struct Case {
        const char* name;
        ProgramResult run;
        std::string err;
    };
    const std::vector<Case> cases{
        {"failing input, full disk", run_on_file({"-e"}, counter, "/dev/full"),
         "Could not write report.\n"},
        {"failing input, full disk, csv", run_on_file({"-et"}, counter, "/dev/full"),
         "Could not write report.\n"},
        {"too little data, full disk", run_on_stdin({"-e"}, "/dev/null", "/dev/full"),
         "Could not write report.\n"},
        {"missing file", run_on_file({"-e"}, dir.file("missing")),
         std::string(NOT_MAPPED) + "Could not open input.\nrngscan: " + dir.file("missing") +
             ": No such file or directory\n"},
        {"directory", run_on_stdin({"-e"}, dir.path()),
         "Could not read input.\nrngscan: standard input: Is a directory\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run.status, 2) << c.name;
        EXPECT_EQ(c.run.err, c.err) << c.name;
    }
}

}  // namespace
}  // namespace rngscan
