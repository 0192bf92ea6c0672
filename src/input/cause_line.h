// The line under a failure message that names what failed and why:
// "rngscan: SUBJECT: REASON".
#pragma once

#include <string>
#include <string_view>

namespace rngscan {

// How a message names the input: its name, or "standard input" for none.
std::string_view input_subject(const char* input_name);

// The line, ending in a newline.
std::string cause_line(std::string_view subject, std::string_view reason);

// Writes the line on standard error in one write, so that it stays whole.
void write_cause(std::string_view subject, std::string_view reason);

// The same with the system's text for `error`, an errno value.
void write_error_cause(std::string_view subject, int error);

}  // namespace rngscan
