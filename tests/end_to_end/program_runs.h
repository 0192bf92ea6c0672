// Runs the built program on a named file or on standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace rngscan::testing_support {

inline constexpr char NOT_MAPPED[] = "File was not mapped.\n";

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::vector<std::string> command(const std::vector<std::string>& options) {
    std::vector<std::string> args{RNGSCAN_BINARY};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The program with `options` and the operand `path`.
inline ProgramResult run_on_file(const std::vector<std::string>& options, const std::string& path,
                                 const std::string& stdout_path = "") {
    std::vector<std::string> args = command(options);
    args.push_back(path);
    return run_program(args, "/dev/null", stdout_path);
}

// The program with `options` reading the file at `path` as standard input.
inline ProgramResult run_on_stdin(const std::vector<std::string>& options, const std::string& path,
                                  const std::string& stdout_path = "") {
    return run_program(command(options), path, stdout_path);
}

}  // namespace rngscan::testing_support
