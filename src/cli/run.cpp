#include "cli/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/request_signals.h"
#include "cli/run_status.h"
#include "cli/run_steps.h"
#include "cli/state_runs.h"
#include "cli/usage.h"
#include "core/accumulators.h"
#include "input/cause_line.h"
#include "input/input_source.h"
#include "report/along_report.h"
#include "report/file_heading.h"
#include "report/final_report.h"
#include "report/picture_file.h"
#include "report/progress_line.h"
#include "scan/pipeline.h"
#include "scan/scan_plan.h"

namespace rngscan {

namespace {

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

// The input scanned once, what is written along it included. Why it could
// not be read to its end, or that it changed on the way; empty when it was
// read whole.
std::string scan_input(InputSource& source, const RunConfig& config, AlongReport& along,
                       ProgressLine& progress, Accumulators& acc) {
    const ReportFormat& format = config.format;
    const ScanSettings settings{format.bit_mode, config.threads, format.evaluate};
    const ScanPlan plan = plan_scan(source.fd, settings, source.mapping, source.mapped_size);
    // The line is gone before anything else is written, the failure message included.
    progress.start(bytes_ahead(source.fd));
    int read_error = 0;
    const bool scanned = run_scan(source.fd, plan, along, request_control(), acc, &read_error);
    progress.stop();
    if (read_error != 0) {
        return std::strerror(read_error);
    }
    // A report over a truncated or changed input would pass for a complete one.
    std::string change = input_change(source);
    if (change.empty() && !scanned) {
        return "ended before all of it was read";
    }
    return change;
}

// What one input's run leaves for the run's status.
struct InputOutcome {
    int status = STATUS_OK;
    std::optional<Verdict> verdict;  // with -e, once the report is written
    int stopped_by = 0;              // a stop asked for up to the end of its report
};

// One input opened, scanned and reported, its picture drawn: the named file,
// or standard input for a null `name`.
InputOutcome run_input(const RunConfig& config, const char* name) {
    // Made before the input is opened: a path that cannot be written fails
    // now, not once the input is read. Gone with the run unless put in
    // place; made once the handlers are in, so that no stop leaves it behind.
    std::optional<PictureFile> picture;
    if (config.format.picture_path != nullptr) {
        picture.emplace(config.format.picture_path);
        if (!picture->ready()) {
            write_message("Could not write picture.\n");
            write_error_cause(config.format.picture_path, picture->error());
            return {STATUS_FAILED, std::nullopt, 0};
        }
    }
    opening_input();
    std::optional<InputSource> source = name != nullptr ? open_input(name) : standard_input();
    if (!source) {
        return {STATUS_FAILED, std::nullopt, 0};  // open_input has said why
    }
    input_opened();
    // A stop that came between the last input and this open ends the run
    // before a byte of this one is read.
    if (const int signal = stopping_signal(); signal != 0) {
        close_input(*source);
        return {STATUS_OK, std::nullopt, signal};
    }
    // The totals and the tests are kilobytes each: on the heap they leave the
    // stack to the calls below, which must fit a 16 KiB stack limit.
    const auto accumulators = std::make_unique<Accumulators>();
    const auto progress = std::make_unique<ProgressLine>();
    const auto along = std::make_unique<AlongReport>(config.format, name, progress.get());
    const std::string failure = scan_input(*source, config, *along, *progress, *accumulators);
    reset_scan_requests();
    close_input(*source);
    if (!failure.empty()) {
        write_message("Could not read input.\n");
        write_cause(input_subject(name), failure);
        return {STATUS_FAILED, std::nullopt, 0};
    }
    const int stopped_by = stopping_signal();
    const FinalReport report = write_final_report(*along, *accumulators, name, stopped_by != 0);
    InputOutcome outcome{finish_output(), report.verdict, 0};
    if (picture && !write_picture(*along, *accumulators, report, *picture)) {
        write_message("Could not write picture.\n");
        write_error_cause(config.format.picture_path, picture->error());
        outcome.status = STATUS_FAILED;
    }
    // A stop asked for while the report was written ends the process too,
    // once the report is out.
    outcome.stopped_by = stopping_signal();
    return outcome;
}

// Before each of several files, what names it; out before anything the file
// writes on either stream.
void write_heading(const ReportFormat& format, const char* name, bool first) {
    const std::string heading = file_heading(format, name, first);
    std::fwrite(heading.data(), 1, heading.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int run_program(int argc, char** argv) {
    RunConfig config;
    switch (read_command_line(argc, argv, config)) {
        case CommandLine::usage_written:
            return STATUS_OK;
        case CommandLine::refused:
            return STATUS_FAILED;
        case CommandLine::help_asked:
            write_help();
            return finish_output();
        case CommandLine::version_asked:
            write_version();
            return finish_output();
        case CommandLine::scan:
            break;
    }
    switch (config.part_work) {
        case PartWork::state:
            return run_state(config);
        case PartWork::merge:
            return run_merge(config);
        case PartWork::none:
            break;
    }
    // Before the first open, which may wait (a named pipe without a writer):
    // a signal then must neither kill the run (SIGUSR1) nor leave it waiting.
    install_request_handlers();
    if (config.input_names.empty()) {
        config.input_names.push_back(nullptr);  // standard input
    }
    const std::size_t inputs = config.input_names.size();
    RunStatus status;
    for (std::size_t k = 0; k < inputs; ++k) {
        const char* name = config.input_names[k];
        if (inputs > 1) {
            write_heading(config.format, name, k == 0);
        }
        const InputOutcome outcome = run_input(config, name);
        if (outcome.stopped_by != 0) {
            return end_by_signal(outcome.stopped_by);
        }
        status.add(outcome.status, outcome.verdict);
        // A stop that came after a file that could not be read, or between
        // two files, leaves the rest unscanned.
        if (const int signal = stopping_signal(); signal != 0 && k + 1 < inputs) {
            return end_by_signal(signal);
        }
    }
    return status.status();
}

}  // namespace rngscan
