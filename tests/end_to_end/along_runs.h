// What the tests of the reports along the input share: how slow the program
// under test runs, waiting for a running program, and comparing outputs of
// megabytes line by line.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace rngscan::testing_support {

// Under the sanitizers or an emulator the program scans many times slower:
// the tests then take fewer of their cases.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SLOW_PROGRAM = true;
#else
inline constexpr bool SLOW_PROGRAM = RUNS_UNDER_EMULATOR;
#endif

// Generous: a loaded machine, a sanitizer build, an emulator.
inline constexpr std::chrono::seconds PATIENCE{120};

// Polls `condition` until it holds; false when `limit` passes first.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = PATIENCE) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the child has ended, leaving it to be waited for.
inline bool has_exited(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// The lines of a text, without their newlines.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Equal texts; else the first line that differs, with its number, rather
// than megabytes of both.
inline ::testing::AssertionResult same_text(std::string_view expected, std::string_view actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    std::size_t line = 1;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        line += expected[at] == '\n';
        ++at;
    }
    const auto line_around = [&](std::string_view text) {
        const std::size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t first = begin == std::string_view::npos || at == 0 ? 0 : begin + 1;
        return std::string(text.substr(first, text.find('\n', at) - first));
    };
    return ::testing::AssertionFailure()
           << "line " << line << " differs (" << expected.size() << " bytes expected, "
           << actual.size() << " got)\n  expected: \"" << line_around(expected)
           << "\"\n  got:      \"" << line_around(actual) << "\"";
}

}  // namespace rngscan::testing_support
