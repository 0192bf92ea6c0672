// The option scanner on its own: which letters come back, in which order, and
// where it leaves the scanner for the operands.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// The words of parts and states are whole words; --part and --offset take
// their value from the next word or after "=", and nothing else of theirs
// is an option.
TEST(ScanOption, WordsOfPartsAndStates) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> values;  // what take_option_value gives each valued word
        std::vector<int> returned;
        std::vector<std::string> unknown{};
    };
    const std::vector<Case> cases{
        {{"rngscan", "--state", "--merge", "-b"}, {}, {STATE_OPTION, MERGE_OPTION, 'b', -1}},
        {{"rngscan", "--part", "6:7", "--offset=5K"},
         {"6:7", "5K"},
         {PART_OPTION, OFFSET_OPTION, -1}},
        {{"rngscan", "--part=", "--offset", "--state"},
         {"", "--state"},
         {PART_OPTION, OFFSET_OPTION, -1}},
        {{"rngscan", "--states", "--state=1", "--parts=1", "--Merge"},
         {},
         {U, U, U, U, -1},
         {"--states", "--state=1", "--parts=1", "--Merge"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.argv;
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        const int argc = static_cast<int>(words.size());
        OptionScanner scanner;
        std::vector<int> returned;
        std::vector<std::string> values;
        std::vector<std::string> unknown;
        for (int calls = 0; calls < 32; ++calls) {
            const int option = scan_option(scanner, argc, argv.data());
            returned.push_back(option);
            if (option == PART_OPTION || option == OFFSET_OPTION) {
                const char* value = take_option_value(scanner, argc, argv.data());
                values.emplace_back(value != nullptr ? value : "(none)");
            } else if (option == UNKNOWN_OPTION) {
                unknown.emplace_back(scanner.unknown);
            }
            if (option == -1) {
                break;
            }
        }
        SCOPED_TRACE(c.argv[1]);
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(unknown, c.unknown);
    }
}

// Byte counts of parts: 0 allowed, the suffixes as -s takes them, nothing
// that does not fit 64 bits; a range whose end would not fit is refused too.
TEST(ByteCounts, CountsAndRanges) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> counts{
        {"0", 0},
        {"7", 7},
        {"3k", 3072},
        {"2M", 2 << 20},
        {"5G", std::uint64_t{5} << 30},
        {"18446744073709551615", std::nullopt},  // 20 digits
        {"9999999999999999999", 9999999999999999999u},
        {"17179869183G", (std::uint64_t{17179869183}) << 30},
        {"17179869184G", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"1KB", std::nullopt},
        {"1T", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
    };
    for (const auto& [text, expected] : counts) {
        EXPECT_EQ(parse_byte_count(text), expected) << text;
    }
    struct Range {
        std::string text;
        bool parsed;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    const std::vector<Range> ranges{
        {"0:0", true, 0, 0},
        {"1K:5", true, 1024, 5},
        {"7:1M", true, 7, 1 << 20},
        {"9999999999999999999:8446744073709551616", true, 9999999999999999999u,
         8446744073709551616u},  // ends at 2^64 - 1
        {"1:", false},
        {":1", false},
        {"1", false},
        {"1:2:3", false},
        {"1,2", false},
    };
    for (const Range& r : ranges) {
        const std::optional<ByteRange> range = parse_part_range(r.text);
        ASSERT_EQ(range.has_value(), r.parsed) << r.text;
        if (range) {
            EXPECT_EQ(range->offset, r.offset) << r.text;
            EXPECT_EQ(range->length, r.length) << r.text;
        }
    }
    EXPECT_FALSE(parse_part_range("9999999999999999999:8446744073709551617"));
}

}  // namespace
}  // namespace rngscan
