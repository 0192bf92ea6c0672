#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/run_steps.h"
#include "cli/state_runs.h"
#include "core/part_state.h"
#include "core/scan_control.h"
#include "input/cause_line.h"
#include "input/input_source.h"
#include "report/state_json.h"
#include "scan/part_scan.h"

namespace rngscan {

namespace {

// Whether the part of --part lies in the file with `status`; false once
// the message is written.
bool part_in_file(const RunConfig& config, const struct stat& status, const char* name) {
    if (!S_ISREG(status.st_mode)) {
        write_message("Option --part needs a regular file.\n");
        write_cause(name, "is not a regular file");
        return false;
    }
    const std::uint64_t end = *config.part_offset + *config.part_length;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (end > size) {
        write_message("Option --part reaches past the end of the file.\n");
        write_cause(name,
                    std::to_string(size) + " bytes, the part ends at byte " + std::to_string(end));
        return false;
    }
    return true;
}

// The bytes the state covers: the range of --part, checked again on the
// open file; or the input from where its descriptor stands, a named regular
// file by its length so that every thread reads it. Nothing, once the
// message is written, when the part is not in the file.
std::optional<PartRange> part_range(const RunConfig& config, const InputSource& source,
                                    const char* name) {
    struct stat status {};
    const bool known = fstat(source.fd, &status) == 0;
    if (config.part_offset) {
        if (!known) {
            write_message("Could not read input.\n");
            write_error_cause(name, errno);
            return std::nullopt;
        }
        if (!part_in_file(config, status, name)) {
            return std::nullopt;
        }
        return PartRange{*config.part_offset, *config.part_length};
    }
    if (config.whole_offset) {
        return PartRange{*config.whole_offset, std::nullopt};
    }
    if (source.named && known && S_ISREG(status.st_mode)) {
        return PartRange{0, static_cast<std::uint64_t>(status.st_size)};
    }
    return PartRange{0, std::nullopt};
}

}  // namespace

int run_state(const RunConfig& config) {
    // No handlers: a stop ends the process where it stands, with no state.
    std::signal(SIGUSR1, SIG_IGN);
    const char* name = config.input_names.empty() ? nullptr : config.input_names.front();
    // A part that is not in the file is refused before the file is opened
    // (and mapped, or waited for); an unknown path is left to the open.
    if (struct stat status{};
        config.part_offset && stat(name, &status) == 0 && !part_in_file(config, status, name)) {
        return STATUS_FAILED;
    }
    std::optional<InputSource> source = name != nullptr ? open_input(name) : standard_input();
    if (!source) {
        return STATUS_FAILED;  // open_input has said why
    }
    const std::optional<PartRange> range = part_range(config, *source, name);
    if (!range) {
        close_input(*source);
        return STATUS_FAILED;
    }
    const ReportFormat& format = config.format;
    const ScanSettings settings{format.bit_mode, config.threads, format.evaluate};
    ScanControl control;
    PartState state;
    int read_error = 0;
    const bool scanned = scan_part(source->fd, *range, settings, control, state, &read_error);
    std::string failure = read_error != 0 ? std::strerror(read_error) : input_change(*source);
    if (failure.empty() && !scanned) {
        failure = "ended before all of it was read";
    }
    close_input(*source);
    if (!failure.empty()) {
        write_message("Could not read input.\n");
        write_cause(input_subject(name), failure);
        return STATUS_FAILED;
    }
    // A file handed over as a piece of the whole (--offset) is not the whole:
    // its name is not the input's.
    state.input_name.reset();
    if (name != nullptr && !config.whole_offset) {
        state.input_name = name;
    }
    const std::string line = part_state_json(state);
    std::fwrite(line.data(), 1, line.size(), stdout);
    return finish_output();
}

}  // namespace rngscan
