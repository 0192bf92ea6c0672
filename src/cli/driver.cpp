#include "cli/driver.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "cli/input_scan.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "input/input_source.h"
#include "report/report.h"
#include "scan/accumulators.h"
#include "scan/thread_count.h"
#include "stats/chi_square_probability.h"
#include "stats/statistics.h"

namespace rngscan {

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 2;

// Standard error is unbuffered: one write per message keeps each message whole.
void write_message(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Sets the flags from the option letters. Returns false once a letter asks for
// the usage text (or is not one of ours): the run ends there with status 0.
bool read_options(int argc, char** argv) {
    for (int option = scan_option(argc, argv); option != -1; option = scan_option(argc, argv)) {
        switch (option | 0x20) {
            case 'b':
                run_options.bit_mode = true;
                break;
            case 'c':
                run_options.show_histogram = true;
                break;
            case 't':
                run_options.csv_output = true;
                break;
            case 'u':
            case 'v':
                break;
            default:  // '?': help requested or a letter outside the accepted set
                write_usage();
                return false;
        }
    }
    return true;
}

// RNGSCAN_THREADS, or every processor the process may use; nothing when the
// variable is set to something other than a positive whole number.
std::optional<unsigned> scan_threads() {
    const char* setting = std::getenv(THREADS_VARIABLE);
    if (setting == nullptr) {
        return EVERY_PROCESSOR;
    }
    return parse_thread_count(setting);
}

}  // namespace

int run_driver(int argc, char** argv) {
    input_source.stream = stdin;
    if (!read_options(argc, argv)) {
        return STATUS_OK;
    }
    const int operands = argc - option_index;
    if (operands > 1) {
        write_message("Stray file name.\n");
        write_usage();
        return STATUS_FAILED;
    }
    const std::optional<unsigned> threads = scan_threads();
    if (!threads) {
        write_message("RNGSCAN_THREADS must be a positive whole number.\n");
        return STATUS_FAILED;
    }
    if (operands == 1 && !open_input(argv[option_index])) {
        return STATUS_FAILED;  // open_input has said why
    }
    // A report over a truncated input would pass for a complete one.
    Accumulators accumulators{};
    if (!scan_input(input_source, accumulators, run_options.bit_mode, *threads)) {
        write_message("Could not read input.\n");
        return STATUS_FAILED;
    }
    Results results = compute_statistics(accumulators, run_options.bit_mode);
    results.chi_square_probability =
        compute_chi_square_probability(results.chi_square, run_options.bit_mode);
    print_report(results, accumulators, run_options);
    // The report is still buffered; a full disk or closed pipe only shows here,
    // and a lost report must not end with the status of a printed one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        write_message("Could not write report.\n");
        return STATUS_FAILED;
    }
    return STATUS_OK;
}

}  // namespace rngscan
