#include "cli/options.h"

#include <cstring>
#include <string_view>

namespace rngscan {

namespace {

constexpr char ACCEPTED_OPTIONS[] = "bcegjpstuv?BCEGJPSTUV";
constexpr std::string_view VERSION_WORD = "--version";

int classify(char letter) {
    // strchr would also match the terminating zero; a letter is never zero here.
    return std::strchr(ACCEPTED_OPTIONS, letter) != nullptr ? letter : '?';
}

// Leaves the cursor on the letter after `letter`, or null at the end of the word.
void advance_cursor(OptionScanner& scanner, const char* letter) {
    scanner.cursor = letter[1] != '\0' ? letter + 1 : nullptr;
}

}  // namespace

int scan_option(OptionScanner& scanner, int argc, char* const* argv) {
    if (scanner.cursor != nullptr) {
        const char* letter = scanner.cursor;
        advance_cursor(scanner, letter);
        return classify(*letter);
    }
    while (scanner.index < argc) {
        const char* word = argv[scanner.index];
        if (word[0] != '-') {
            return -1;  // the first operand; scanner.index stays on it
        }
        ++scanner.index;
        if (word[1] == '\0') {
            continue;  // a lone dash carries no option and names no input
        }
        if (std::string_view(word) == VERSION_WORD) {
            return VERSION_OPTION;
        }
        advance_cursor(scanner, word + 1);
        return classify(word[1]);
    }
    return -1;
}

const char* take_option_value(OptionScanner& scanner, int argc, char* const* argv) {
    if (scanner.cursor != nullptr) {
        const char* value = scanner.cursor;
        scanner.cursor = nullptr;
        return value;
    }
    if (scanner.index < argc) {
        return argv[scanner.index++];
    }
    return nullptr;
}

std::optional<std::uint64_t> parse_segment_size(const char* text) {
    constexpr int DIGITS_MAX = 19;  // below 2^64 for certain
    std::uint64_t value = 0;
    int digits = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > DIGITS_MAX) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    int shift = 0;
    switch (*p) {
        case '\0':
            break;
        case 'K':
        case 'k':
            shift = 10;
            break;
        case 'M':
        case 'm':
            shift = 20;
            break;
        case 'G':
        case 'g':
            shift = 30;
            break;
        default:
            return std::nullopt;
    }
    if (shift != 0 && *++p != '\0') {
        return std::nullopt;
    }
    if (value > (MAX_SEGMENT_SIZE >> shift)) {
        return std::nullopt;
    }
    value <<= shift;
    if (value < MIN_SEGMENT_SIZE) {
        return std::nullopt;
    }
    return value;
}

}  // namespace rngscan
