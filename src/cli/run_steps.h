// Steps that every kind of run ends its input and its output with.
#pragma once

#include <string>
#include <string_view>

#include "input/input_source.h"

namespace rngscan {

// Standard error is unbuffered: one write per message keeps each message whole.
void write_message(std::string_view text);

// Flushes standard output: STATUS_OK, or STATUS_FAILED once the message is
// written when what was printed could not all be written.
int finish_output();

// How a named regular file changed since it was opened, for the message;
// empty when it did not (or is no such file).
std::string input_change(const InputSource& source);

}  // namespace rngscan
