// The command line and the environment read into the settings of one run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "report/report_format.h"
#include "scan/thread_count.h"

namespace rngscan {

// What a run of parts and states does instead of a report of its inputs.
enum class PartWork {
    none,   // the report of each input
    state,  // the state line of one input, or of a part of it
    merge,  // the report of the whole input that the states' parts tile
};

struct RunConfig {
    ReportFormat format;
    // The files, in the order given, lone dashes left out; none for
    // standard input. With --merge the state files, a lone dash kept for
    // standard input.
    std::vector<const char*> input_names;
    PartWork part_work = PartWork::none;
    // --part: the byte range of the one named file.
    std::optional<std::uint64_t> part_offset;
    std::optional<std::uint64_t> part_length;
    // --offset: where the input's first byte stands in the whole.
    std::optional<std::uint64_t> whole_offset;
    unsigned threads = EVERY_PROCESSOR;  // RNGSCAN_THREADS
};

// How reading the command line ended: with the settings for a scan, with the
// usage text written on standard error (-h, -?), with the usage text
// (--help) or the version asked for on standard output, or refused (its
// message written).
enum class CommandLine { scan, usage_written, help_asked, version_asked, refused };

// Fills `config` from the option words up to the first one that asks for
// the usage text or the version (or is not one of ours), the operands and
// RNGSCAN_THREADS. A refusal (an unknown option among them) writes its
// message (and the usage text where the words are at fault) on standard
// error.
CommandLine read_command_line(int argc, char** argv, RunConfig& config);

}  // namespace rngscan
