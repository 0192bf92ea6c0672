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

inline std::string threads_setting(unsigned threads) {
    return "RNGSCAN_THREADS=" + std::to_string(threads);
}

// How the input reaches the program: as the named operand, as standard input
// redirected from the file, or through a pipe.
enum class Way { named, redirected, piped };

inline const char* way_name(Way way) {
    switch (way) {
        case Way::named:
            return "named";
        case Way::redirected:
            return "redirected";
        case Way::piped:
            return "piped";
    }
    return "";
}

// The program with `options` on the file at `path`, which holds `bytes`, reached `way`.
inline ProgramResult run_way(Way way, const std::vector<std::string>& options,
                             const std::string& path, const std::string& bytes,
                             const RunSettings& settings = {}) {
    switch (way) {
        case Way::named: {
            std::vector<std::string> args = command(options);
            args.push_back(path);
            return run_program(args, settings);
        }
        case Way::redirected: {
            RunSettings from_file = settings;
            from_file.stdin_path = path;
            return run_program(command(options), from_file);
        }
        case Way::piped:
            return run_piped(command(options), bytes, settings);
    }
    return {};
}

}  // namespace rngscan::testing_support
