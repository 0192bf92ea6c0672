// Reports on small known inputs, through a named file and through standard
// input: stdout, stderr and status, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/example_reports.h"

namespace rngscan {
namespace {

using namespace testing_support;

// Pairs small inputs and options with the report each must give. The test writes an example's
// bytes to a scratch file, runs the program on it by name and again as standard input, puts both
// results through the same checks, and then compares the two outputs with each other.
std::vector<std::uint8_t> ascending() {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

struct Example {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> options;
    std::string expected;
    bool whole;  // false: the report begins with `expected`
};

struct Way {
    const char* how;
    // Refers to a result held by the loop body, which must outlive this entry.
    const ProgramResult& run;
    std::string err;
};

TEST(Examples, ReportsMatchThroughFileAndStdin) {
    const std::string hello = "Hello, world\n";
    const Example examples[] = {
        {"ascending bytes", ascending(), {}, ASCENDING_TEXT, true},
        {"ascending bytes, -t", ascending(), {"-t"}, ASCENDING_CSV, true},
        {"hello, -c", {hello.begin(), hello.end()}, {"-c"}, HELLO_HISTOGRAM, false},
        {"three zeros three 0xFF, -b -t -c",
         {0, 0, 0, 255, 255, 255},
         {"-b", "-t", "-c"},
         SIX_BYTES_BIT_CSV_HISTOGRAM,
         true},
        {"empty", {}, {}, EMPTY_TEXT, true},
    };
    TempDir dir;
    for (const Example& e : examples) {
        const std::string path = dir.file("input");
        write_file(path, as_text(e.bytes));
        // The notice depends on size: the 13 bytes of hello expect it, the 256 ascending bytes do
        // not.
        const std::string notice = e.bytes.size() < 256 ? NOT_MAPPED : "";
        const ProgramResult by_name = run_on_file(e.options, path);
        const ProgramResult by_stdin = run_on_stdin(e.options, path);
        const Way ways[] = {{"named file", by_name, notice}, {"stdin", by_stdin, ""}};
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(e.name) + " through " + way.how);
            EXPECT_EQ(way.run.status, 0);
            EXPECT_EQ(way.run.err, way.err);
            if (e.whole) {
                EXPECT_EQ(way.run.out, e.expected);
            } else {
                // Output shorter than the prefix yields a shorter string, so the comparison fails
                // without substr throwing.
                EXPECT_EQ(way.run.out.substr(0, e.expected.size()), e.expected);
            }
        }
        // For a prefix-only example, this is the one check that reaches the output past the
        // prefix.
        EXPECT_EQ(by_name.out, by_stdin.out) << e.name;
    }
}

}  // namespace
}  // namespace rngscan
