// The pieces of a JSON text, appended to the line being built: names,
// strings of arbitrary bytes, numbers that read back exactly, and the exact
// totals as decimal strings.
#pragma once

#include <string>
#include <string_view>

#include "core/accumulators.h"

namespace rngscan {

// Appends `bytes` as a JSON string. Well-formed UTF-8 is copied as it is;
// '"' and '\' are escaped, and so are the control characters and DEL (\n, \t
// and the other short forms where JSON has one, \u00XX otherwise). Bytes that
// are not well-formed UTF-8 (a path may hold any byte) become U+FFFD, one for
// each maximal ill-formed subsequence, as Unicode recommends, so the result
// is always valid JSON.
void append_json_string(std::string& out, std::string_view bytes);

// Appends `"name":`, preceded by a comma unless it is the first member of its
// object (the text so far ends in '{').
void append_json_name(std::string& out, std::string_view name);

// Appends a finite `value` in the shortest form that reads back to the same
// double: an integral value such as 4 has no fraction or exponent.
void append_json_number(std::string& out, double value);

// Appends `value` as a JSON string of decimal digits: exact for any total,
// where a JSON number is read as a double by most parsers, and a double is
// exact only up to 2^53.
void append_json_decimal_string(std::string& out, Total value);

}  // namespace rngscan
