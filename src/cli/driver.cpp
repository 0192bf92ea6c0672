#include "cli/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/input_scan.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/request_signals.h"
#include "cli/usage.h"
#include "input/file_stamp.h"
#include "input/input_source.h"
#include "report/along_report.h"
#include "report/evaluation_report.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/svg_pictures.h"
#include "scan/accumulators.h"
#include "scan/thread_count.h"
#include "stats/chi_square_probability.h"
#include "stats/statistics.h"
#include "stats/verdict.h"

namespace rngscan {

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 2;

// Standard error is unbuffered: one write per message keeps each message whole.
void write_message(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// How reading the options ended: with the flags set for a scan, or with a
// request that ends the run with status 0.
enum class OptionsRead { scan, usage_written, version_asked, value_refused };

constexpr std::string_view SEGMENT_SIZE_REFUSED =
    "Option -s needs a segment size of 64 to 1099511627776 bytes (1024G), "
    "a number with an optional K, M or G.\n";
constexpr std::string_view PICTURE_PATH_MISSING = "Option -g needs a file name.\n";

// The value of -s or -g; on a refusal the message and the usage text are
// written.
bool read_option_value(int option, int argc, char** argv) {
    const char* value = take_option_value(argc, argv);
    if (option == 's') {
        const std::optional<std::uint64_t> size =
            value != nullptr ? parse_segment_size(value) : std::nullopt;
        if (size) {
            run_options.segment_size = *size;
            return true;
        }
        write_message(SEGMENT_SIZE_REFUSED);
    } else {
        if (value != nullptr && *value != '\0') {
            run_options.picture_path = value;
            return true;
        }
        write_message(PICTURE_PATH_MISSING);
    }
    write_usage();
    return false;
}

// Sets the flags from the option letters, up to the first letter that asks
// for the usage text (or is not one of ours) or the word --version.
OptionsRead read_options(int argc, char** argv) {
    for (int option = scan_option(argc, argv); option != -1; option = scan_option(argc, argv)) {
        if (option == VERSION_OPTION) {
            return OptionsRead::version_asked;
        }
        switch (option | 0x20) {
            case 'b':
                run_options.bit_mode = true;
                break;
            case 'c':
                run_options.show_histogram = true;
                break;
            case 'e':
                run_options.evaluate = true;
                break;
            case 'j':
                run_options.json_output = true;
                break;
            case 'p':
                run_options.doublings = true;
                break;
            case 's':
            case 'g':
                if (!read_option_value(option | 0x20, argc, argv)) {
                    return OptionsRead::value_refused;
                }
                break;
            case 't':
                run_options.csv_output = true;
                break;
            case 'u':
            case 'v':
                break;
            default:  // '?': help requested or a letter outside the accepted set
                write_usage();
                return OptionsRead::usage_written;
        }
    }
    return OptionsRead::scan;
}

// What was printed is still buffered; a full disk or closed pipe only shows
// here, and lost output must not end with the status of printed output.
int finish_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        write_message("Could not write report.\n");
        return STATUS_FAILED;
    }
    return STATUS_OK;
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

// A named file cut, rewritten or appended to while it was scanned gives a
// report of bytes it never held all at once (a cut that keeps the last page
// even reads as zeros, with the old size). Its stamp, taken again on the same
// descriptor once every thread has stopped, shows the change on every path.
bool input_unchanged() {
    return !input_source.stamp || !file_changed(input_source.fd, *input_source.stamp);
}

// The bytes a regular file (named, or standard input redirected from one) has
// from where its descriptor stands; 0, not known, for anything else.
std::uint64_t bytes_ahead(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return 0;
    }
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset >= status.st_size) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.st_size - offset);
}

// The picture of -g: of the segment map, of the doublings, or else of the
// histogram. `acc` as the statistics left it.
bool write_picture(const RunOptions& options, AlongReport& along, const Accumulators& acc,
                   const Results& results, std::uint64_t bytes) {
    if (options.segment_size != 0) {
        return write_segment_picture(options.picture_path, along.segment_picture());
    }
    if (options.doublings) {
        if (!along.failed_at_doubling()) {
            along.add_doubling_figure(bytes, results);
        }
        return write_doubling_picture(options.picture_path, along.doubling_figures(),
                                      options.bit_mode);
    }
    return write_histogram_picture(options.picture_path, acc, options.bit_mode);
}

}  // namespace

int run_driver(int argc, char** argv) {
    input_source.stream = stdin;
    input_source.fd = STDIN_FILENO;
    switch (read_options(argc, argv)) {
        case OptionsRead::usage_written:
            return STATUS_OK;
        case OptionsRead::value_refused:
            return STATUS_FAILED;
        case OptionsRead::version_asked:
            write_version();
            return finish_output();
        case OptionsRead::scan:
            break;
    }
    if (run_options.json_output && run_options.csv_output) {
        write_message("Options -j and -t cannot be combined.\n");
        write_usage();
        return STATUS_FAILED;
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
    const char* input_name = operands == 1 ? argv[option_index] : nullptr;
    if (input_name != nullptr && !open_input(input_name)) {
        return STATUS_FAILED;  // open_input has said why
    }
    // The totals, the results and the tests are kilobytes each: on the heap
    // they leave the stack to the calls below, which must fit a 16 KiB stack
    // limit.
    const auto accumulators = std::make_unique<Accumulators>();
    const auto along = std::make_unique<AlongReport>(run_options, input_name);
    install_request_handlers();
    along->begin();
    // The line is gone before anything else is written, the failure message included.
    start_progress(bytes_ahead(input_source.fd));
    const bool scanned =
        scan_input(input_source, *accumulators, run_options.bit_mode, *threads, along.get());
    stop_progress();
    // A report over a truncated or changed input would pass for a complete one.
    const bool complete = scanned && input_unchanged();
    close_input();
    if (!complete) {
        write_message("Could not read input.\n");
        return STATUS_FAILED;
    }
    const int stopped_by = stopping_signal();
    const std::uint64_t bytes = accumulators->total_samples / (run_options.bit_mode ? 8 : 1);
    // Built in place: a temporary would put the record back on the stack.
    const std::unique_ptr<Results> results(
        new Results(compute_statistics(*accumulators, run_options.bit_mode)));
    results->chi_square_probability =
        compute_chi_square_probability(results->chi_square, run_options.bit_mode);
    // With -e the tests run on the same totals; their verdict is the exit status.
    std::unique_ptr<Evaluation> evaluation;
    if (run_options.evaluate) {
        evaluation.reset(new Evaluation(
            evaluate(*accumulators, *results, run_options.bit_mode, along->whole_test_counts())));
    }
    const bool report_due = along->begin_final_report(bytes, stopped_by != 0);
    if (run_options.json_output) {
        if (report_due) {
            print_json_report(*results, *accumulators, run_options, input_name, evaluation.get());
        }
    } else {
        if (report_due) {
            print_report(*results, *accumulators, run_options, along->csv_header_due());
            if (evaluation) {
                print_evaluation(*evaluation, run_options);
            }
        }
    }
    int status = finish_output();
    if (run_options.picture_path != nullptr &&
        !write_picture(run_options, *along, *accumulators, *results, bytes)) {
        write_message("Could not write picture.\n");
        status = STATUS_FAILED;
    }
    // A stop asked for while the report was written ends the process too,
    // once the report is out.
    if (const int signal = stopping_signal(); signal != 0) {
        return end_by_signal(signal);
    }
    if (status != STATUS_OK || !evaluation) {
        return status;
    }
    // The report of the doubling that failed was the last one written.
    if (along->failed_at_doubling()) {
        return verdict_exit_status(Verdict::fail);
    }
    return verdict_exit_status(evaluation->verdict);
}

}  // namespace rngscan
