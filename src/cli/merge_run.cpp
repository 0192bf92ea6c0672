#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "cli/run_steps.h"
#include "cli/state_runs.h"
#include "core/part_state.h"
#include "input/cause_line.h"
#include "input/state_reader.h"
#include "report/merged_report.h"
#include "scan/state_merge.h"

namespace rngscan {

namespace {

constexpr std::string_view STATES_UNREAD = "Could not read states.\n";

// The whole of what `fd` holds from where it stands; false, errno set, when
// a read fails.
bool read_all(int fd, std::string& text) {
    constexpr std::size_t CHUNK = std::size_t{1} << 16;
    std::size_t used = text.size();
    for (;;) {
        text.resize(used + CHUNK);
        const ssize_t got = read(fd, text.data() + used, CHUNK);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            text.resize(used);
            return got == 0;
        }
        used += static_cast<std::size_t>(got);
    }
}

// The states of one state file, a line each, added to `states`. False once
// the message is written: the file cannot be read, holds no state, or a line
// is no state (the last line may lack its newline; an empty line is a line).
bool read_state_file(const char* name, std::vector<StateSource>& states) {
    const bool standard = std::string_view(name) == "-";
    const std::string subject(input_subject(standard ? nullptr : name));
    const int fd = standard ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
    std::string text;
    const bool read = fd >= 0 && read_all(fd, text);
    const int error = errno;
    if (fd >= 0 && !standard) {
        close(fd);
    }
    if (!read) {
        write_message(STATES_UNREAD);
        write_error_cause(subject, error);
        return false;
    }
    if (text.empty()) {
        write_message(STATES_UNREAD);
        write_cause(subject, "holds no state");
        return false;
    }
    std::size_t line_number = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        ++line_number;
        std::size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end;
        const std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        std::string why;
        std::optional<PartState> state = read_part_state(line, why);
        const std::string where = subject + " line " + std::to_string(line_number);
        if (!state) {
            write_message(STATES_UNREAD);
            write_cause(where, why);
            return false;
        }
        states.push_back(StateSource{where, std::move(*state)});
    }
    return true;
}

// The states must be of the run's mode, and hold test counts for -e, for
// the report to be the one a pass over the whole would write. The refusal;
// empty when they are.
std::string run_mismatch(const RunConfig& config, const PartState& whole) {
    if (whole.bit_mode != config.format.bit_mode) {
        return whole.bit_mode ? "The states were made with -b: merge them with -b.\n"
                              : "The states were made without -b: merge them without it.\n";
    }
    if (config.format.evaluate && !whole.tests) {
        return "The states hold no test counts: make them with -e to merge with -e.\n";
    }
    return {};
}

}  // namespace

int run_merge(const RunConfig& config) {
    std::signal(SIGUSR1, SIG_IGN);
    std::vector<const char*> names = config.input_names;
    if (names.empty()) {
        names.push_back("-");
    }
    std::vector<StateSource> states;
    for (const char* name : names) {
        if (!read_state_file(name, states)) {
            return STATUS_FAILED;
        }
    }
    std::string refusal;
    const std::optional<PartState> whole = merge_states(states, refusal);
    if (!whole) {
        write_message(refusal + "\n");
        return STATUS_FAILED;
    }
    if (const std::string mismatch = run_mismatch(config, *whole); !mismatch.empty()) {
        write_message(mismatch);
        return STATUS_FAILED;
    }
    const std::optional<Verdict> verdict = write_merged_report(config.format, *whole);
    const int written = finish_output();
    if (written != STATUS_OK || !verdict) {
        return written;
    }
    return verdict_exit_status(*verdict);
}

}  // namespace rngscan
