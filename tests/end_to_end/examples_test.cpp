// Reports on small known inputs, through a named file and through standard
// input: stdout, stderr and status, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end/program_runs.h"

namespace rngscan {
namespace {

using namespace testing_support;

std::vector<std::uint8_t> ascending() {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

constexpr char ASCENDING_REPORT[] =
    "Entropy = 8.000000 bits per byte.\n"
    "\n"
    "Optimum compression would reduce the size\n"
    "of this 256 byte file by 0 percent.\n"
    "\n"
    "Chi square distribution for 256 samples is 0.00, and randomly\n"
    "would exceed this value more than than 99.99 percent of the times.\n"
    "\n"
    "Arithmetic mean value of data bytes is 127.5000 (127.5 = random).\n"
    "Monte Carlo value for Pi is 2.857142857 (error 9.05 percent).\n"
    "Serial correlation coefficient is 0.976654 (totally uncorrelated = 0.0).\n";

constexpr char ASCENDING_CSV[] =
    "0,File,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n"
    "1,256,8.000000,0.000000,127.500000,2.857143,0.976654\n";

constexpr char HELLO_HISTOGRAM[] =
    "Value Char Occurrences Fraction\n"
    " 10                1   0.076923\n"
    " 32                1   0.076923\n"
    " 44   ,            1   0.076923\n"
    " 72   H            1   0.076923\n"
    "100   d            1   0.076923\n"
    "101   e            1   0.076923\n"
    "108   l            3   0.230769\n"
    "111   o            2   0.153846\n"
    "114   r            1   0.076923\n"
    "119   w            1   0.076923\n"
    "\n"
    "Total:            13   1.000000\n"
    "\n";

constexpr char HALF_ONES_BIT_CSV[] =
    "0,File,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n"
    "1,48,1.000000,0.000000,0.500000,4.000000,0.916667\n"
    "2,Value,Occurrences,Fraction\n"
    "3,0,24,0.500000\n"
    "3,1,24,0.500000\n";

constexpr char EMPTY_REPORT[] =
    "Entropy = -nan bits per byte.\n"
    "\n"
    "Optimum compression would reduce the size\n"
    "of this 0 byte file by 0 percent.\n"
    "\n"
    "Chi square distribution for 0 samples is -nan, and randomly\n"
    "would exceed this value more than than 99.99 percent of the times.\n"
    "\n"
    "Arithmetic mean value of data bytes is -nan (127.5 = random).\n"
    "Monte Carlo value for Pi is -nan (error nan percent).\n"
    "Serial correlation coefficient is undefined (all values equal!).\n";

struct Example {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> options;
    std::string expected;
    bool whole;  // false: the report begins with `expected`
};

struct Way {
    const char* how;
    const ProgramResult& run;
    std::string err;
};

TEST(Examples, ReportsMatchThroughFileAndStdin) {
    const std::string hello = "Hello, world\n";
    const Example examples[] = {
        {"ascending bytes", ascending(), {}, ASCENDING_REPORT, true},
        {"ascending bytes, -t", ascending(), {"-t"}, ASCENDING_CSV, true},
        {"hello, -c", {hello.begin(), hello.end()}, {"-c"}, HELLO_HISTOGRAM, false},
        {"three zeros three 0xFF, -b -t -c",
         {0, 0, 0, 255, 255, 255},
         {"-b", "-t", "-c"},
         HALF_ONES_BIT_CSV,
         true},
        {"empty", {}, {}, EMPTY_REPORT, true},
    };
    TempDir dir;
    for (const Example& e : examples) {
        const std::string path = dir.file("input");
        write_file(path, as_text(e.bytes));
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
                EXPECT_EQ(way.run.out.substr(0, e.expected.size()), e.expected);
            }
        }
        EXPECT_EQ(by_name.out, by_stdin.out) << e.name;
    }
}

}  // namespace
}  // namespace rngscan
