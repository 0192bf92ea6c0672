// The written form of a part's state: one JSON line that another run reads
// back (input/state_reader.h) to join parts scanned apart. Every count and
// total is a string of decimal digits, as in the -j report, so that nothing
// is lost to readers that take JSON numbers as doubles; the layout is
// schema/rngscan-state.schema.json.
#pragma once

#include <string>

#include "core/part_state.h"

namespace rngscan {

// The state as one JSON object on one line, with its newline.
std::string part_state_json(const PartState& state);

}  // namespace rngscan
