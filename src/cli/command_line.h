// The command line and the environment read into the settings of one run.
#pragma once

#include <vector>

#include "report/report_format.h"
#include "scan/thread_count.h"

namespace rngscan {

struct RunConfig {
    ReportFormat format;
    // The files, in the order given, lone dashes left out; none for
    // standard input.
    std::vector<const char*> input_names;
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
