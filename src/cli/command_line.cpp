#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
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
CommandLine read_options(OptionScanner& scanner, int argc, char** argv, ReportFormat& format) {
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
    if (const CommandLine read = read_options(scanner, argc, argv, config.format);
        read != CommandLine::scan) {
        return read;
    }
    if (config.format.json_output && config.format.csv_output) {
        write_message("Options -j and -t cannot be combined.\n");
        write_usage();
        return CommandLine::refused;
    }
    config.input_names = input_operands(argc, argv, scanner.index);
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
