/*
 * Builds the line that says what failed and why, and sends it to standard error; both writers go
 * through cause_line, so its layout is set in one place.
 */
#include "input/cause_line.h"

#include <cstdio>
#include <cstring>

namespace rngscan {

namespace {

constexpr std::string_view PROGRAM_NAME = "rngscan";
constexpr std::string_view STANDARD_INPUT_NAME = "standard input";

}  // namespace

std::string_view input_subject(const char* input_name) {
    // Null has to be caught here, since a string_view cannot be built from a null pointer.
    return input_name != nullptr ? std::string_view(input_name) : STANDARD_INPUT_NAME;
}

std::string cause_line(std::string_view subject, std::string_view reason) {
    std::string line(PROGRAM_NAME);
    line += ": ";
    line += subject;
    line += ": ";
    line += reason;
    line += '\n';
    return line;
}

void write_cause(std::string_view subject, std::string_view reason) {
    const std::string line = cause_line(subject, reason);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void write_error_cause(std::string_view subject, int error) {
    write_cause(subject, std::strerror(error));
}

}  // namespace rngscan
