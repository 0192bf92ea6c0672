// One table of runs: every input, reached every way (named, redirected,
// piped), with every set of options, on 1, 2 and 16 threads, must print what
// the named input prints on one thread. The ways and thread counts take
// different scan paths (a mapping, pread ranges, a reader handing blocks to
// workers, one thread alone); the reports and the exit status must not
// differ by a byte. Each row (input and options) is a test of its own, so
// that ctest runs the rows side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

// Its st_size is a page (4096), its length 23 bytes: the paths that cut a
// file by its size must read it as a stream.
constexpr char PSEUDO_FILE[] = "/sys/kernel/mm/transparent_hugepage/enabled";

enum class Input { empty, bytes_255, bytes_256, random, zeros, pseudo_file };

struct InputKind {
    Input input;
    const char* name;
};

const InputKind INPUTS[] = {
    {Input::empty, "empty"},
    // One byte short of being mapped, and the smallest file that is.
    {Input::bytes_255, "bytes_255"},
    {Input::bytes_256, "bytes_256"},
    // Threads in both modes on every way, a last range that is short and not
    // a whole number of Monte Carlo groups.
    {Input::random, "random_13MiB_12347"},
    // Threads in byte mode only; one value throughout.
    {Input::zeros, "zeros_7MiB_5"},
    {Input::pseudo_file, "pseudo_file"},
};

constexpr std::uint64_t RANDOM_SEED = 20240613;

std::string input_bytes(Input input) {
    switch (input) {
        case Input::empty:
            return "";
        case Input::bytes_255:
            return as_text(random_bytes(255, RANDOM_SEED + 255));
        case Input::bytes_256:
            return as_text(random_bytes(256, RANDOM_SEED + 256));
        case Input::random:
            return as_text(random_bytes((std::size_t{13} << 20) + 12347, RANDOM_SEED));
        case Input::zeros:
            return std::string((std::size_t{7} << 20) + 5, '\0');
        case Input::pseudo_file:
            return read_file(PSEUDO_FILE);
    }
    return "";
}

// An input as the runs reach it, and the regular file its reports must equal
// (the input itself, or for the pseudo-file a copy of its bytes).
struct InputFile {
    std::string path;
    std::string bytes;
    std::string regular_path;
};

// Each input is made once per run of the test program, when a row first
// asks for it, so that a ctest process running one row makes only its input.
const InputFile& input_file(Input input) {
    static TempDir dir;
    static std::map<Input, InputFile> made;
    const auto found = made.find(input);
    if (found != made.end()) {
        return found->second;
    }
    InputFile file;
    file.bytes = input_bytes(input);
    file.regular_path = dir.file("input_" + std::to_string(static_cast<int>(input)));
    write_file(file.regular_path, file.bytes);
    file.path = input == Input::pseudo_file ? PSEUDO_FILE : file.regular_path;
    return made.emplace(input, file).first->second;
}

struct OptionSet {
    const char* name;
    std::vector<std::string> words;
};

const OptionSet OPTION_SETS[] = {
    {"c", {"-c"}},
    {"bt", {"-bt"}},
    {"s4096", {"-s", "4096"}},
    {"p", {"-p"}},
    {"j_s4096", {"-j", "-s", "4096"}},
    // The text rounds a serial sum that is off by a few away; the JSON totals
    // are exact, in bit mode too.
    {"bj_s4096", {"-bj", "-s", "4096"}},
    {"t_s4096_e", {"-t", "-s", "4096", "-e"}},
};

// Failures name the row's parameters rather than dump their bytes.
void PrintTo(const InputKind& kind, std::ostream* out) {
    *out << kind.name;
}
void PrintTo(const OptionSet& options, std::ostream* out) {
    *out << options.name;
}

constexpr Way WAYS[] = {Way::named, Way::redirected, Way::piped};
constexpr unsigned THREAD_COUNTS[] = {1, 2, 16};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The JSON report gives a named input's name and null for standard input:
// the one place a report names its input.
std::string without_name(std::string out, const std::string& path) {
    const std::string named = "\"input\":{\"name\":\"" + path + "\"";
    const std::size_t at = out.find(named);
    if (at != std::string::npos) {
        out.replace(at, named.size(), "\"input\":{\"name\":null");
    }
    return out;
}

// A named file that is not mapped says so first; nothing else on standard
// error may depend on the way.
std::string without_mapping_notice(const std::string& err) {
    const std::string notice = NOT_MAPPED;
    return err.rfind(notice, 0) == 0 ? err.substr(notice.size()) : err;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The first line that differs, with the line before it and a few after, as
// a diff shows them; whole reports can run to thousands of lines.
std::string first_difference(const std::string& expected, const std::string& actual) {
    constexpr std::size_t CONTEXT = 3;
    const std::vector<std::string> want = lines_of(expected);
    const std::vector<std::string> got = lines_of(actual);
    std::size_t line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line]) {
        ++line;
    }
    std::ostringstream text;
    text << "  first difference at line " << line + 1 << " (" << want.size() << " lines expected, "
         << got.size() << " written)\n";
    if (line > 0) {
        text << "   " << want[line - 1] << "\n";
    }
    for (std::size_t i = line; i < line + CONTEXT && i < want.size(); ++i) {
        text << "  -" << want[i] << "\n";
    }
    for (std::size_t i = line; i < line + CONTEXT && i < got.size(); ++i) {
        text << "  +" << got[i] << "\n";
    }
    if (line == want.size() && line == got.size()) {
        text << "  (the same lines; the last newline differs)\n";
    }
    return text.str();
}

// What differs between two runs, empty when nothing does.
std::string differences(const ProgramResult& expected, const ProgramResult& actual) {
    std::string faults;
    if (actual.status != expected.status) {
        faults += "exit status " + std::to_string(actual.status) + ", expected " +
                  std::to_string(expected.status) + "\n";
    }
    if (actual.out != expected.out) {
        faults += "standard output:\n" + first_difference(expected.out, actual.out);
    }
    const std::string expected_err = without_mapping_notice(expected.err);
    const std::string actual_err = without_mapping_notice(actual.err);
    if (actual_err != expected_err) {
        faults += "standard error:\n" + first_difference(expected_err, actual_err);
    }
    return faults;
}

ProgramResult run_row(const InputFile& file, Way way, const std::vector<std::string>& options,
                      unsigned threads, const std::string& path) {
    RunSettings settings;
    settings.environment = {threads_setting(threads)};
    ProgramResult result = run_way(way, options, path, file.bytes, settings);
    if (way == Way::named) {
        result.out = without_name(result.out, path);
    }
    return result;
}

class WaysTable : public ::testing::TestWithParam<std::tuple<InputKind, OptionSet>> {};

TEST_P(WaysTable, SameAsTheNamedFileOnOneThread) {
    const auto& [kind, options] = GetParam();
    if (kind.input == Input::pseudo_file &&
        (access(PSEUDO_FILE, R_OK) != 0 || read_file(PSEUDO_FILE).empty())) {
        GTEST_SKIP() << PSEUDO_FILE << " is not here or reads empty";
    }
    const InputFile& file = input_file(kind.input);
    const ProgramResult expected =
        run_row(file, Way::named, options.words, THREAD_COUNTS[0], file.regular_path);
    ASSERT_EQ(expected.signal, 0) << "the first run of the row was killed";
    ASSERT_NE(expected.out, "") << "the first run of the row wrote no report";
    for (const Way way : WAYS) {
        for (const unsigned threads : THREAD_COUNTS) {
            if (way == Way::named && threads == THREAD_COUNTS[0] &&
                file.path == file.regular_path) {
                continue;  // the first run itself
            }
            const ProgramResult result = run_row(file, way, options.words, threads, file.path);
            const std::string faults = differences(expected, result);
            if (!faults.empty()) {
                ADD_FAILURE() << kind.name << " (" << file.bytes.size() << " bytes), "
                              << way_name(way) << ", options " << joined(options.words)
                              << ", RNGSCAN_THREADS=" << threads << ", against the named "
                              << (file.path == file.regular_path ? "file" : "regular copy")
                              << " on one thread:\n"
                              << faults;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WaysTable,
                         ::testing::Combine(::testing::ValuesIn(INPUTS),
                                            ::testing::ValuesIn(OPTION_SETS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "__" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace rngscan
