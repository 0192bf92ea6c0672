#include "cli/driver.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "cli/options.h"
#include "cli/usage.h"
#include "input/file_stamp.h"
#include "input/input_source.h"
#include "report/report.h"
#include "scan/accumulators.h"
#include "scan/mapped_scan.h"
#include "scan/stream_scan.h"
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

bool scan_input(Accumulators& acc, bool bit_mode) {
    if (input_source.cursor != nullptr) {
        return scan_mapped_input(input_source, acc, bit_mode);
    }
    return scan_descriptor(input_source.fd, acc, bit_mode);
}

// A named file cut, rewritten or appended to while it was scanned gives a
// report of bytes it never held all at once (a cut that keeps the last page
// even reads as zeros, with the old size). Its stamp, taken again on the same
// descriptor, shows the change on every path.
bool input_unchanged() {
    return !input_source.stamp || !file_changed(input_source.fd, *input_source.stamp);
}

}  // namespace

int run_driver(int argc, char** argv) {
    input_source.stream = stdin;
    input_source.fd = STDIN_FILENO;
    if (!read_options(argc, argv)) {
        return STATUS_OK;
    }
    const int operands = argc - option_index;
    if (operands > 1) {
        write_message("Stray file name.\n");
        write_usage();
        return STATUS_FAILED;
    }
    if (operands == 1 && !open_input(argv[option_index])) {
        return STATUS_FAILED;  // open_input has said why
    }
    // The totals and the results are kilobytes each: on the heap they leave
    // the stack to the calls below, which must fit a 16 KiB stack limit.
    const auto accumulators = std::make_unique<Accumulators>();
    // A report over a truncated or changed input would pass for a complete one.
    const bool complete = scan_input(*accumulators, run_options.bit_mode) && input_unchanged();
    close_input();
    if (!complete) {
        write_message("Could not read input.\n");
        return STATUS_FAILED;
    }
    // Built in place: a temporary would put the record back on the stack.
    const std::unique_ptr<Results> results(
        new Results(compute_statistics(*accumulators, run_options.bit_mode)));
    results->chi_square_probability =
        compute_chi_square_probability(results->chi_square, run_options.bit_mode);
    print_report(*results, *accumulators, run_options);
    // The report is still buffered; a full disk or closed pipe only shows here,
    // and a lost report must not end with the status of a printed one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        write_message("Could not write report.\n");
        return STATUS_FAILED;
    }
    return STATUS_OK;
}

}  // namespace rngscan
