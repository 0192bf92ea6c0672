#include "cli/options.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace rngscan {

namespace {

constexpr char ACCEPTED_OPTIONS[] = "bceghjpstuv?BCEGHJPSTUV";
constexpr std::string_view VERSION_WORD = "--version";
constexpr std::string_view HELP_WORD = "--help";

// The bytes of the character that starts at `letter`: a UTF-8 lead byte
// takes its continuation bytes along, so that a message names "-é" whole.
std::size_t letter_length(const char* letter) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(letter[i]); };
    std::size_t length = 1;
    if (byte(0) >= 0xc0) {
        while (byte(length) >= 0x80 && byte(length) < 0xc0) {
            ++length;
        }
    }
    return length;
}

// Leaves the cursor on the letter after the `length` bytes at `letter`, or
// null at the end of the word.
void advance_cursor(OptionScanner& scanner, const char* letter, std::size_t length = 1) {
    scanner.cursor = letter[length] != '\0' ? letter + length : nullptr;
}

// Returns the letter at `letter` and moves the cursor past it.
int take_letter(OptionScanner& scanner, const char* letter) {
    // strchr would also match the terminating zero; a letter is never zero here.
    if (std::strchr(ACCEPTED_OPTIONS, *letter) != nullptr) {
        advance_cursor(scanner, letter);
        return *letter;
    }
    const std::size_t length = letter_length(letter);
    scanner.unknown = std::string_view(letter, length);
    advance_cursor(scanner, letter, length);
    return UNKNOWN_OPTION;
}

}  // namespace

int scan_option(OptionScanner& scanner, int argc, char* const* argv) {
    if (scanner.cursor != nullptr) {
        return take_letter(scanner, scanner.cursor);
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
        // A word beginning "--" is one long option, never letters ("--" alone
        // included: it marks no end of the options).
        if (word[1] == '-') {
            const std::string_view whole(word);
            if (whole == VERSION_WORD) {
                return VERSION_OPTION;
            }
            if (whole == HELP_WORD) {
                return HELP_OPTION;
            }
            scanner.unknown = whole;
            return UNKNOWN_OPTION;
        }
        return take_letter(scanner, word + 1);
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
