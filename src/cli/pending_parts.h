// Stand-ins for the scan side of parts and states until they are
// in: the same declarations, so that the run compiles against them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/part_state.h"
#include "core/scan_control.h"
#include "scan/scan_plan.h"

namespace rngscan {

struct PartRange {
    std::uint64_t whole_offset = 0;
    std::optional<std::uint64_t> length;
};

bool scan_part(int fd, const PartRange& range, const ScanSettings& settings, ScanControl& control,
               PartState& state, int* read_error = nullptr);

struct StateSource {
    std::string name;
    PartState state;
};

std::optional<PartState> merge_states(std::vector<StateSource>& states, std::string& refusal);

}  // namespace rngscan
