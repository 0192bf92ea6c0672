// Option flags and the getopt-style scanner that fills them.
#pragma once

#include <cstdint>

namespace rngscan {

struct RunOptions {
    bool bit_mode = false;        // -b: every bit is a sample
    bool show_histogram = false;  // -c: print the value histogram
    bool csv_output = false;      // -t: CSV records instead of prose
    bool json_output = false;     // -j: one JSON object instead of prose
    bool evaluate = false;        // -e: the tests and the verdict after the report
};

extern constinit RunOptions run_options;

// Scanner state, in the manner of getopt's optind and its letter cursor.
extern constinit std::int32_t option_index;  // next word to examine; starts at 1
extern constinit const char* option_cursor;  // next letter in the open option word, or null

// What scan_option returns for the word "--version": no character has this value.
constexpr int VERSION_OPTION = 0x100;

// Returns the next option character: itself when it is one of
// "bcejtuv?BCEJTUV", '?' for any other character, VERSION_OPTION for a whole
// word "--version" (any other word beginning "--" is letters like the rest),
// -1 when the options are over (option_index then indexes the first operand).
int scan_option(int argc, char* const* argv);

}  // namespace rngscan
