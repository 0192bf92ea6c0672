// The option scanner on its own: which letters come back, in which order, and
// where it leaves the scanner for the operands.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rngscan {
namespace {

struct ScanResult {
    std::vector<int> returned;  // every result up to and including the first -1
    std::int32_t final_index;
    std::vector<std::string> unknown;  // what each UNKNOWN_OPTION stood for
};

constexpr int U = UNKNOWN_OPTION;

ScanResult scan_all(std::vector<std::string> words) {
    OptionScanner scanner;
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    ScanResult result;
    // Bounded, so that a scanner that never ends fails instead of hanging.
    for (int calls = 0; calls < 32; ++calls) {
        const int option = scan_option(scanner, argc, argv.data());
        result.returned.push_back(option);
        if (option == UNKNOWN_OPTION) {
            result.unknown.emplace_back(scanner.unknown);
        }
        if (option == -1) {
            break;
        }
    }
    result.final_index = scanner.index;
    return result;
}

TEST(ScanOption, LettersAndFinalIndex) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<int> returned;
        std::int32_t final_index;
        std::vector<std::string> unknown{};
    };
    const std::vector<Case> cases{
        {{"rngscan"}, {-1}, 1},
        {{"rngscan", "data"}, {-1}, 1},
        {{"rngscan", "-b", "data"}, {'b', -1}, 2},
        {{"rngscan", "-bct"}, {'b', 'c', 't', -1}, 2},
        {{"rngscan", "-cb", "-t"}, {'c', 'b', 't', -1}, 3},
        // Letters are returned as given; folding is the caller's business.
        {{"rngscan", "-BCTUV", "-uv"}, {'B', 'C', 'T', 'U', 'V', 'u', 'v', -1}, 3},
        {{"rngscan", "-eE", "-be"}, {'e', 'E', 'b', 'e', -1}, 3},
        // An unknown letter yields UNKNOWN_OPTION and scanning goes on behind it.
        {{"rngscan", "-bxc"}, {'b', U, 'c', -1}, 2, {"x"}},
        {{"rngscan", "-?", "-h", "-H", "-f", "-1"}, {'?', 'h', 'H', U, U, -1}, 6, {"f", "1"}},
        {{"rngscan", "-\x80\xff"}, {U, U, -1}, 2, {"\x80", "\xff"}},
        // A UTF-8 character is one letter, its continuation bytes with it.
        {{"rngscan",
          "-\xc3\xa9"
          "b",
          "-\xe2\x82\xac"},
         {U, 'b', U, -1},
         3,
         {"\xc3\xa9", "\xe2\x82\xac"}},
        {{"rngscan", "-\xc3"}, {U, -1}, 2, {"\xc3"}},
        // A word beginning "--" is one long option, never letters.
        {{"rngscan", "--", "-b"}, {U, 'b', -1}, 3, {"--"}},
        {{"rngscan", "--b", "--frobnicate"}, {U, U, -1}, 3, {"--b", "--frobnicate"}},
        {{"rngscan", "--help", "--version", "-b"}, {HELP_OPTION, VERSION_OPTION, 'b', -1}, 4, {}},
        {{"rngscan", "-b-"}, {'b', U, -1}, 2, {"-"}},
        // A lone dash is skipped wherever it stands among the options.
        {{"rngscan", "-"}, {-1}, 2},
        {{"rngscan", "-", "-b"}, {'b', -1}, 3},
        {{"rngscan", "-", "data"}, {-1}, 2},
        {{"rngscan", "-b", "-", "-", "data", "-c"}, {'b', -1}, 4},
        // Options end at the first word without a leading dash, the empty word included.
        {{"rngscan", "data", "-b"}, {-1}, 1},
        {{"rngscan", "", "-b"}, {-1}, 1},
        {{"rngscan", "-t", "", "x"}, {'t', -1}, 2},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& w : c.argv) {
            shown += "[" + w + "]";
        }
        SCOPED_TRACE(shown);
        const ScanResult result = scan_all(c.argv);
        EXPECT_EQ(result.returned, c.returned);
        EXPECT_EQ(result.final_index, c.final_index);
        EXPECT_EQ(result.unknown, c.unknown);
    }
}

}  // namespace
}  // namespace rngscan
