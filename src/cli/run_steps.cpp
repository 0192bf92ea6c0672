#include "cli/run_steps.h"

#include <cstdio>

#include "cli/exit_status.h"
#include "input/file_stamp.h"

namespace rngscan {

void write_message(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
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

// A named file cut, rewritten or appended to while it was scanned gives a
// report of bytes it never held all at once (a cut that keeps the last page
// even reads as zeros, with the old size). Its stamp, taken again on the same
// descriptor once every thread has stopped, shows the change on every path.
std::string input_change(const InputSource& source) {
    if (!source.stamp) {
        return {};
    }
    const std::string change = file_change(source.fd, *source.stamp);
    return change.empty() ? change : "changed while it was read (" + change + ")";
}

}  // namespace rngscan
