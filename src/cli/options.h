// The getopt-style scanner of the option words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rngscan {

// The bounds of -s.
constexpr std::uint64_t MIN_SEGMENT_SIZE = 64;
constexpr std::uint64_t MAX_SEGMENT_SIZE = std::uint64_t{1} << 40;

// Where the scanner stands, in the manner of getopt's optind and its letter cursor.
struct OptionScanner {
    int index = 1;                 // next word to examine
    const char* cursor = nullptr;  // next letter in the open option word, or null
    // What the last UNKNOWN_OPTION stands for: the letter (a UTF-8 character
    // whole), or the whole word beginning "--".
    std::string_view unknown{};
};

// What scan_option returns for the words "--version" and "--help", and for
// an option it does not know: no character has these values.
constexpr int VERSION_OPTION = 0x100;
constexpr int HELP_OPTION = 0x101;
constexpr int UNKNOWN_OPTION = 0x102;
// The words of parts and states: "--state", "--merge", and "--part" and
// "--offset", which take a value (the next word, or after "=" in the same
// word).
constexpr int STATE_OPTION = 0x103;
constexpr int MERGE_OPTION = 0x104;
constexpr int PART_OPTION = 0x105;
constexpr int OFFSET_OPTION = 0x106;

// Returns the next option character: itself when it is one of
// "bceghjpstuv?BCEGHJPSTUV", UNKNOWN_OPTION for any other letter and for any
// word beginning "--" but "--version" (VERSION_OPTION), "--help"
// (HELP_OPTION) and the words of parts and states, -1 when the options are
// over (scanner.index then indexes the first operand).
int scan_option(OptionScanner& scanner, int argc, char* const* argv);

// The value of the option scan_option has just returned: the rest of
// its word, or else the next word, which it consumes. Null when there is
// none (the letter ends the last word).
const char* take_option_value(OptionScanner& scanner, int argc, char* const* argv);

// A -s value: decimal digits with an optional K, M or G (powers of 1024),
// from MIN_SEGMENT_SIZE to MAX_SEGMENT_SIZE. Nothing for anything else.
std::optional<std::uint64_t> parse_segment_size(const char* text);

// A byte count of --part or --offset: decimal digits with an optional K, M
// or G (powers of 1024), 0 included, below 2^64. Nothing for anything else.
std::optional<std::uint64_t> parse_byte_count(std::string_view text);

// The bytes [offset, offset + length) of a file.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A --part value, OFFSET:LENGTH, two byte counts whose end lies below 2^64.
std::optional<ByteRange> parse_part_range(std::string_view text);

}  // namespace rngscan
