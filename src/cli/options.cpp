#include "cli/options.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rngscan {

namespace {

constexpr char ACCEPTED_OPTIONS[] = "bceghjpstuv?BCEGHJPSTUV";
constexpr std::string_view VERSION_WORD = "--version";
constexpr std::string_view HELP_WORD = "--help";

// The long words scan_option knows beside --version and --help; the ones
// with a value also take it after "=".
struct LongWord {
    std::string_view word;
    int option;
    bool takes_value;
};
constexpr LongWord LONG_WORDS[] = {
    {"--state", STATE_OPTION, false},
    {"--merge", MERGE_OPTION, false},
    {"--part", PART_OPTION, true},
    {"--offset", OFFSET_OPTION, true},
};

// The option a word beginning "--" stands for; a value given after "=" is
// left at the cursor for take_option_value.
int long_option(OptionScanner& scanner, const char* word) {
    const std::string_view whole(word);
    if (whole == VERSION_WORD) {
        return VERSION_OPTION;
    }
    if (whole == HELP_WORD) {
        return HELP_OPTION;
    }
    for (const LongWord& known : LONG_WORDS) {
        if (whole == known.word) {
            return known.option;
        }
        if (known.takes_value && whole.starts_with(known.word) && whole[known.word.size()] == '=') {
            scanner.cursor = word + known.word.size() + 1;
            return known.option;
        }
    }
    scanner.unknown = whole;
    return UNKNOWN_OPTION;
}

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

// Decimal digits and an optional K, M or G, not yet multiplied out.
struct ScaledCount {
    std::uint64_t value = 0;
    int shift = 0;  // the suffix's power of two
};

std::optional<ScaledCount> read_count(std::string_view text) {
    constexpr int DIGITS_MAX = 19;  // below 2^64 for certain
    ScaledCount count;
    std::size_t k = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        if (k == DIGITS_MAX) {
            return std::nullopt;
        }
        count.value = count.value * 10 + static_cast<std::uint64_t>(text[k] - '0');
    }
    if (k == 0) {
        return std::nullopt;
    }
    if (k == text.size()) {
        return count;
    }
    switch (text[k]) {
        case 'K':
        case 'k':
            count.shift = 10;
            break;
        case 'M':
        case 'm':
            count.shift = 20;
            break;
        case 'G':
        case 'g':
            count.shift = 30;
            break;
        default:
            return std::nullopt;
    }
    if (k + 1 != text.size()) {
        return std::nullopt;
    }
    return count;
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
            return long_option(scanner, word);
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
    const std::optional<ScaledCount> count = read_count(text);
    if (!count || count->value > (MAX_SEGMENT_SIZE >> count->shift)) {
        return std::nullopt;
    }
    const std::uint64_t value = count->value << count->shift;
    if (value < MIN_SEGMENT_SIZE) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> parse_byte_count(std::string_view text) {
    const std::optional<ScaledCount> count = read_count(text);
    if (!count || count->value > (UINT64_MAX >> count->shift)) {
        return std::nullopt;
    }
    return count->value << count->shift;
}

std::optional<ByteRange> parse_part_range(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> offset = parse_byte_count(text.substr(0, colon));
    const std::optional<std::uint64_t> length = parse_byte_count(text.substr(colon + 1));
    if (!offset || !length || *length > UINT64_MAX - *offset) {
        return std::nullopt;
    }
    return ByteRange{*offset, *length};
}

}  // namespace rngscan
