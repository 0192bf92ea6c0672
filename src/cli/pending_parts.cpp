/*
 * Refuses every part scan and state merge without looking at the input; only a merge gives a
 * reason.
 */
#include "cli/pending_parts.h"

namespace rngscan {

bool scan_part(int, const PartRange&, const ScanSettings&, ScanControl&, PartState&, int*) {
    return false;
}

std::optional<PartState> merge_states(std::vector<StateSource>&, std::string& refusal) {
    // Without a newline: run_merge adds one when it writes the refusal.
    refusal = "not built yet";
    return std::nullopt;
}

}  // namespace rngscan
