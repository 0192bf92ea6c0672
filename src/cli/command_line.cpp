#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/usage.h"
#include "scan/kernels/kernel_set.h"

namespace rngscan {

namespace {

// Standard error is unbuffered: one write per message keeps each message whole.
void write_message(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// The first line stays as scripts match it; the second names the value and
// the range it must lie in.
std::string threads_refusal(std::string_view setting) {
    return std::string("RNGSCAN_THREADS must be a positive whole number.\nrngscan: ")
        .append(THREADS_VARIABLE)
        .append("=")
        .append(setting)
        .append(": takes a whole number from 1 to ")
        .append(std::to_string(MAX_SCAN_THREADS))
        .append("\n");
}

constexpr std::string_view SEGMENT_SIZE_REFUSED =
    "Option -s needs a segment size of 64 to 1099511627776 bytes (1024G), "
    "a number with an optional K, M or G.\n";
constexpr std::string_view PICTURE_PATH_MISSING = "Option -g needs a file name.\n";
constexpr std::string_view PART_RANGE_REFUSED =
    "Option --part needs OFFSET:LENGTH, two byte counts with an optional K, M or G.\n";
constexpr std::string_view WHOLE_OFFSET_REFUSED =
    "Option --offset needs a byte count with an optional K, M or G.\n";

// The words of parts and states as given, checked together once the options are read.
struct PartWords {
    bool state = false;
    bool merge = false;
    bool part = false;
    bool offset = false;
};

void refuse_with_usage(std::string_view message) {
    write_message(message);
    write_usage();
}

// The value of --part or --offset; on a refusal the message and the usage
// text are written.
bool read_part_value(int option, OptionScanner& scanner, int argc, char** argv, RunConfig& config) {
    const char* value = take_option_value(scanner, argc, argv);
    if (option == PART_OPTION) {
        const std::optional<ByteRange> range =
            value != nullptr ? parse_part_range(value) : std::nullopt;
        if (range) {
            config.part_offset = range->offset;
            config.part_length = range->length;
            return true;
        }
        refuse_with_usage(PART_RANGE_REFUSED);
        return false;
    }
    const std::optional<std::uint64_t> offset =
        value != nullptr ? parse_byte_count(value) : std::nullopt;
    if (offset) {
        config.whole_offset = *offset;
        return true;
    }
    refuse_with_usage(WHOLE_OFFSET_REFUSED);
    return false;
}

// The value of -s or -g; on a refusal the message and the usage text are
// written.
bool read_option_value(int option, OptionScanner& scanner, int argc, char** argv,
                       ReportFormat& format) {
    const char* value = take_option_value(scanner, argc, argv);
    if (option == 's') {
        const std::optional<std::uint64_t> size =
            value != nullptr ? parse_segment_size(value) : std::nullopt;
        if (size) {
            format.segment_size = *size;
            return true;
        }
        write_message(SEGMENT_SIZE_REFUSED);
    } else {
        if (value != nullptr && *value != '\0') {
            format.picture_path = value;
            return true;
        }
        write_message(PICTURE_PATH_MISSING);
    }
    write_usage();
    return false;
}

// A mistyped option must not pass for a scan that found nothing wrong: it
// ends the run with status 2, before anything is read. A word of its own is
// named whole ("--frobnicate"), a letter with its dash ("-x").
void write_unknown_option(std::string_view unknown) {
    const std::string_view dash = unknown.starts_with("--") ? "" : "-";
    write_message(std::string("Unknown option ").append(dash).append(unknown).append(".\n"));
    write_usage();
}

// Sets the flags from the option letters, up to the first one that asks for
// the usage text or the version, or that is not one of ours.
CommandLine read_options(OptionScanner& scanner, int argc, char** argv, RunConfig& config,
                         PartWords& words) {
    ReportFormat& format = config.format;
    for (int option = scan_option(scanner, argc, argv); option != -1;
         option = scan_option(scanner, argc, argv)) {
        switch (option) {
            case VERSION_OPTION:
                return CommandLine::version_asked;
            case HELP_OPTION:
                return CommandLine::help_asked;
            case UNKNOWN_OPTION:
                write_unknown_option(scanner.unknown);
                return CommandLine::refused;
            case STATE_OPTION:
                words.state = true;
                continue;
            case MERGE_OPTION:
                words.merge = true;
                continue;
            case PART_OPTION:
            case OFFSET_OPTION:
                if (!read_part_value(option, scanner, argc, argv, config)) {
                    return CommandLine::refused;
                }
                words.part = words.part || option == PART_OPTION;
                words.offset = words.offset || option == OFFSET_OPTION;
                continue;
            default:
                break;
        }
        switch (option | 0x20) {
            case 'b':
                format.bit_mode = true;
                break;
            case 'c':
                format.show_histogram = true;
                break;
            case 'e':
                format.evaluate = true;
                break;
            case 'j':
                format.json_output = true;
                break;
            case 'p':
                format.doublings = true;
                break;
            case 's':
            case 'g':
                if (!read_option_value(option | 0x20, scanner, argc, argv, format)) {
                    return CommandLine::refused;
                }
                break;
            case 't':
                format.csv_output = true;
                break;
            case 'u':
            case 'v':
                break;
            default:  // 'h' or '?'
                write_usage();
                return CommandLine::usage_written;
        }
    }
    return CommandLine::scan;
}

// Every word from the first operand on is a file name, one that starts with
// a dash too; a lone dash names nothing, there as among the options.
std::vector<const char*> input_operands(int argc, char** argv, int first) {
    std::vector<const char*> names;
    for (int k = first; k < argc; ++k) {
        if (std::string_view(argv[k]) != "-") {
            names.push_back(argv[k]);
        }
    }
    return names;
}

// Every word from the first operand on names a state file, and a lone dash
// standard input, there or among the options.
std::vector<const char*> state_operands(int argc, char** argv, int first) {
    std::vector<const char*> names;
    for (int k = 1; k < argc; ++k) {
        if (k >= first || std::string_view(argv[k]) == "-") {
            names.push_back(argv[k]);
        }
    }
    return names;
}

// The refusal of the words of parts and states that do not go together, or
// with what the run asks for besides; empty when they do. A state is the
// exact totals of its bytes: it holds no segments, no doublings and nothing
// to draw. -c, -t and -j choose the form of a report, and a state line has
// its own: with --state they change nothing, so that one list of options can
// make the states and merge them.
std::string part_words_refusal(const PartWords& words, const ReportFormat& format,
                               std::size_t operands) {
    if (words.merge) {
        for (const auto& [given, word] :
             {std::pair{words.state, "--state"}, std::pair{words.part, "--part"},
              std::pair{words.offset, "--offset"}}) {
            if (given) {
                return std::string("Options --merge and ")
                    .append(word)
                    .append(" cannot be combined.\n");
            }
        }
    }
    if (words.part && words.offset) {
        return "Options --part and --offset cannot be combined.\n";
    }
    if ((words.part || words.offset) && !words.state) {
        return std::string("Option ")
            .append(words.part ? "--part" : "--offset")
            .append(" needs --state.\n");
    }
    if (!words.state && !words.merge) {
        return {};
    }
    const char* work = words.state ? "--state" : "--merge";
    for (const auto& [given, letter, what] :
         {std::tuple{format.segment_size != 0, "-s", "no segment map"},
          std::tuple{format.doublings, "-p", "no reports at doublings"},
          std::tuple{format.picture_path != nullptr, "-g", "no picture"}}) {
        if (given) {
            return std::string("Option ")
                .append(letter)
                .append(" cannot be combined with ")
                .append(work)
                .append(": states hold ")
                .append(what)
                .append(".\n");
        }
    }
    if (words.part && operands != 1) {
        return "Option --part takes one named input file.\n";
    }
    if (words.state && operands > 1) {
        return "Option --state takes at most one input file.\n";
    }
    return {};
}

// One picture draws one input: with several, the run is refused before any
// is read.
bool picture_input_allowed(const RunConfig& config) {
    if (config.format.picture_path == nullptr || config.input_names.size() <= 1) {
        return true;
    }
    write_message("Option -g takes one input file.\n");
    write_usage();
    return false;
}

}  // namespace

CommandLine read_command_line(int argc, char** argv, RunConfig& config) {
    OptionScanner scanner;
    PartWords words;
    if (const CommandLine read = read_options(scanner, argc, argv, config, words);
        read != CommandLine::scan) {
        return read;
    }
    if (config.format.json_output && config.format.csv_output) {
        write_message("Options -j and -t cannot be combined.\n");
        write_usage();
        return CommandLine::refused;
    }
    config.input_names = words.merge ? state_operands(argc, argv, scanner.index)
                                     : input_operands(argc, argv, scanner.index);
    if (const std::string refusal =
            part_words_refusal(words, config.format, config.input_names.size());
        !refusal.empty()) {
        refuse_with_usage(refusal);
        return CommandLine::refused;
    }
    config.part_work = words.merge   ? PartWork::merge
                       : words.state ? PartWork::state
                                     : PartWork::none;
    if (!picture_input_allowed(config)) {
        return CommandLine::refused;
    }
    // RNGSCAN_THREADS, or every processor the process may use.
    if (const char* setting = std::getenv(THREADS_VARIABLE); setting != nullptr) {
        const std::optional<unsigned> threads = parse_thread_count(setting);
        if (!threads) {
            write_message(threads_refusal(setting));
            return CommandLine::refused;
        }
        config.threads = *threads;
    }
    // A kernel set forced by name must be one this processor runs.
    if (const std::optional<std::string> refused =
            kernel_choice_error(std::getenv(KERNELS_VARIABLE))) {
        write_message(*refused + "\n");
        return CommandLine::refused;
    }
    return CommandLine::scan;
}

}  // namespace rngscan
