// Reading back a part's state as another run wrote it: strictly, since the
// report of the whole is made from it. A line that is cut short, of another
// layout or version, or whose counts do not hold together is refused with a
// reason, never taken for a smaller or different state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/part_state.h"

namespace rngscan {

// The state written on `line` (its newline, if any, included). On a refusal:
// nothing, and `error` a short reason without a newline.
std::optional<PartState> read_part_state(std::string_view line, std::string& error);

}  // namespace rngscan
