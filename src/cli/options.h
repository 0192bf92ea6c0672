// Option flags and the getopt-style scanner that fills them.
#pragma once

#include <cstdint>
#include <optional>

namespace rngscan {

struct RunOptions {
    bool bit_mode = false;               // -b: every bit is a sample
    bool show_histogram = false;         // -c: print the value histogram
    bool csv_output = false;             // -t: CSV records instead of prose
    bool json_output = false;            // -j: one JSON object instead of prose
    bool evaluate = false;               // -e: the tests and the verdict after the report
    std::uint64_t segment_size = 0;      // -s SIZE: the segment map's bytes per segment; 0 for none
    bool doublings = false;              // -p: a report at every doubling of the bytes read
    const char* picture_path = nullptr;  // -g FILE: where the picture goes
};

// The bounds of -s.
constexpr std::uint64_t MIN_SEGMENT_SIZE = 64;
constexpr std::uint64_t MAX_SEGMENT_SIZE = std::uint64_t{1} << 40;

extern constinit RunOptions run_options;

// Scanner state, in the manner of getopt's optind and its letter cursor.
extern constinit std::int32_t option_index;  // next word to examine; starts at 1
extern constinit const char* option_cursor;  // next letter in the open option word, or null

// What scan_option returns for the word "--version": no character has this value.
constexpr int VERSION_OPTION = 0x100;

// Returns the next option character: itself when it is one of
// "bcegjpstuv?BCEGJPSTUV", '?' for any other character, VERSION_OPTION for a whole
// word "--version" (any other word beginning "--" is letters like the rest),
// -1 when the options are over (option_index then indexes the first operand).
int scan_option(int argc, char* const* argv);

// The value of the option letter scan_option has just returned: the rest of
// its word, or else the next word, which it consumes. Null when there is
// none (the letter ends the last word).
const char* take_option_value(int argc, char* const* argv);

// A -s value: decimal digits with an optional K, M or G (powers of 1024),
// from MIN_SEGMENT_SIZE to MAX_SEGMENT_SIZE. Nothing for anything else.
std::optional<std::uint64_t> parse_segment_size(const char* text);

}  // namespace rngscan
