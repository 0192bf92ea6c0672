#include "cli/options.h"

#include <cstring>
#include <string_view>

namespace rngscan {

constinit RunOptions run_options{};
constinit std::int32_t option_index = 1;
constinit const char* option_cursor = nullptr;

namespace {

constexpr char ACCEPTED_OPTIONS[] = "bcejtuv?BCEJTUV";
constexpr std::string_view VERSION_WORD = "--version";

int classify(char letter) {
    // strchr would also match the terminating zero; a letter is never zero here.
    return std::strchr(ACCEPTED_OPTIONS, letter) != nullptr ? letter : '?';
}

// Leaves option_cursor on the letter after `letter`, or null at the end of the word.
void advance_cursor(const char* letter) {
    option_cursor = letter[1] != '\0' ? letter + 1 : nullptr;
}

}  // namespace

int scan_option(int argc, char* const* argv) {
    if (option_cursor != nullptr) {
        const char* letter = option_cursor;
        advance_cursor(letter);
        return classify(*letter);
    }
    while (option_index < argc) {
        const char* word = argv[option_index];
        if (word[0] != '-') {
            return -1;  // the first operand; option_index stays on it
        }
        ++option_index;
        if (word[1] == '\0') {
            continue;  // a lone dash carries no option and names no input
        }
        if (std::string_view(word) == VERSION_WORD) {
            return VERSION_OPTION;
        }
        advance_cursor(word + 1);
        return classify(word[1]);
    }
    return -1;
}

}  // namespace rngscan
