// Joining the states of the parts of one input, handed over in any order,
// into the state of the whole, once they are checked to tile it exactly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/part_state.h"

namespace rngscan {

struct StateSource {
    std::string name;  // where the state came from, for messages
    PartState state;
};

// The state of the whole input, from byte 0 to the end of the last part.
// The states must be of one mode, one input name (or all of none), all with
// test counts or none, and tile the input: no gap, no overlap, no part given
// twice. An empty part may stand at any offset where one part ends and the
// next begins (or at the end), several at one offset too: they hold no bytes.
// Sorts `states` by offset. On a refusal: nothing, and `refusal` says what
// is wrong, naming the states, a line for each fault (no trailing newline).
std::optional<PartState> merge_states(std::vector<StateSource>& states, std::string& refusal);

}  // namespace rngscan
