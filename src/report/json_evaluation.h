// The -e part of the -j line: the tests, the min-entropy figure and the
// verdict, as members of the report object.
#pragma once

#include <string>

#include "stats/verdict.h"

namespace rngscan {

// Appends the members "tests", "min_entropy", "levels" and "verdict".
void append_json_evaluation(std::string& out, const Evaluation& evaluation);

}  // namespace rngscan
