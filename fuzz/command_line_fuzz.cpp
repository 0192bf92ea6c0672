// The option scanner over arbitrary argument vectors: it must read nothing
// outside the words, end with the scanner's index on the first operand (or at the
// count), and return exactly the letters and values a plain walk over the
// words finds.
//
// Input: the words after the program name, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

constexpr char ACCEPTED[] = "bceghjpstuv?BCEGHJPSTUV";
// Letters that take a value: the rest of their word, or else the next word.
constexpr char TAKE_VALUES[] = "gsGS";

// The long words that take a value: the next word, or the rest of theirs
// after "=".
struct ValueWord {
    const char* word;
    int option;
};
constexpr ValueWord VALUE_WORDS[] = {{"--part", rngscan::PART_OPTION},
                                     {"--offset", rngscan::OFFSET_OPTION}};

struct Option {
    int letter;
    const char* value;      // for a letter that takes one; null when the words end first
    std::string unknown{};  // what an UNKNOWN_OPTION stands for
};

// Each word in an allocation of exactly its length plus the terminator, so
// AddressSanitizer reports a read past the terminator.
char* copy_word(const char* text, std::size_t length) {
    char* word = static_cast<char*>(std::malloc(length + 1));
    if (word == nullptr) {
        std::abort();
    }
    std::memcpy(word, text, length);
    word[length] = '\0';
    return word;
}

// The bytes of a UTF-8 character: a lead byte and the continuation bytes after it.
std::size_t character_length(const char* letter) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(letter[i]); };
    std::size_t length = 1;
    while (byte(0) >= 0xc0 && (byte(length) & 0xc0) == 0x80) {
        ++length;
    }
    return length;
}

// The letters of every option word up to the first operand; a lone dash is
// skipped, a letter outside the accepted set (a UTF-8 character whole) is
// UNKNOWN_OPTION, the whole words --version, --help, --state and --merge are
// their options, --part and --offset theirs with a value (the next word, or
// after "=" in theirs), any other word beginning "--" is UNKNOWN_OPTION, and a
// letter that takes a value ends its word (the rest is the value) or takes the
// next word whole.
std::vector<Option> expected_options(const std::vector<char*>& words) {
    std::vector<Option> options;
    for (std::size_t i = 1; i < words.size() && words[i][0] == '-'; ++i) {
        if (words[i][1] == '-') {
            const std::string word = words[i];
            int found = word == "--version" ? rngscan::VERSION_OPTION
                        : word == "--help"  ? rngscan::HELP_OPTION
                        : word == "--state" ? rngscan::STATE_OPTION
                        : word == "--merge" ? rngscan::MERGE_OPTION
                                            : rngscan::UNKNOWN_OPTION;
            const char* value = nullptr;
            for (const ValueWord& known : VALUE_WORDS) {
                const std::string name = known.word;
                if (word == name) {
                    found = known.option;
                    value = i + 1 < words.size() ? words[++i] : nullptr;
                } else if (word.starts_with(name + "=")) {
                    found = known.option;
                    value = words[i] + name.size() + 1;
                }
            }
            options.push_back({found, value, found == rngscan::UNKNOWN_OPTION ? word : ""});
            continue;
        }
        for (const char* letter = words[i] + 1; *letter != '\0'; ++letter) {
            if (std::strchr(ACCEPTED, *letter) == nullptr) {
                const std::size_t length = character_length(letter);
                options.push_back({rngscan::UNKNOWN_OPTION, nullptr, std::string(letter, length)});
                letter += length - 1;
                continue;
            }
            const int found = *letter;
            if (std::strchr(TAKE_VALUES, found) == nullptr) {
                options.push_back({found, nullptr});
                continue;
            }
            const char* value = nullptr;
            if (letter[1] != '\0') {
                value = letter + 1;
            } else if (i + 1 < words.size()) {
                value = words[++i];
            }
            options.push_back({found, value});
            break;
        }
    }
    return options;
}

void fail(const char* what) {
    std::fprintf(stderr, "scan_option: %s\n", what);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(input);
    std::vector<char*> words{copy_word("rngscan", 7)};
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || text[i] == '\0') {
            if (i < size || i > start) {
                words.push_back(copy_word(text + start, i - start));
            }
            start = i + 1;
        }
    }
    const int argc = static_cast<int>(words.size());
    std::vector<char*> argv = words;
    argv.push_back(nullptr);

    const std::vector<Option> expected = expected_options(words);
    rngscan::OptionScanner scanner;
    std::size_t taken = 0;
    for (;;) {
        const int option = rngscan::scan_option(scanner, argc, argv.data());
        if (scanner.index < 1 || scanner.index > argc) {
            fail("the index left the argument vector");
        }
        if (option == -1) {
            break;
        }
        if (taken == expected.size() || option != expected[taken].letter) {
            fail("returned a letter the words do not hold there");
        }
        if (option == rngscan::UNKNOWN_OPTION && scanner.unknown != expected[taken].unknown) {
            fail("named an unknown option the words do not hold there");
        }
        // The long options and UNKNOWN_OPTION lie past every character.
        const bool takes_value = (option < 0x100 && std::strchr(TAKE_VALUES, option) != nullptr) ||
                                 option == rngscan::PART_OPTION || option == rngscan::OFFSET_OPTION;
        if (takes_value &&
            rngscan::take_option_value(scanner, argc, argv.data()) != expected[taken].value) {
            fail("took a value the words do not hold there");
        }
        ++taken;
    }
    if (taken != expected.size()) {
        fail("ended before the last option letter");
    }
    if (scanner.cursor != nullptr) {
        fail("ended with an option word still open");
    }
    if (scanner.index < argc && argv[scanner.index][0] == '-') {
        fail("ended on a word that is not an operand");
    }
    for (char* word : words) {
        std::free(word);
    }
    return 0;
}
