// A child process that feeds a pipe, quickly or slowly.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace rngscan::testing_support {

// Forks a child that writes `bytes` into the pipe `ends` in pieces of at most
// `piece` bytes, pausing `pause_us` microseconds after each, then exits with
// status 0 (1 when a write fails). The parent keeps only the read end. Only
// async-signal-safe calls between fork and _exit.
inline pid_t start_pipe_writer(const int (&ends)[2], std::string_view bytes,
                               std::size_t piece = ~std::size_t{0}, useconds_t pause_us = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::size_t want = bytes.size() - done < piece ? bytes.size() - done : piece;
            const ssize_t n = write(ends[1], bytes.data() + done, want);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                _exit(1);
            }
            done += static_cast<std::size_t>(n);
            if (pause_us > 0) {
                usleep(pause_us);
            }
        }
        _exit(0);
    }
    close(ends[1]);
    return pid;
}

}  // namespace rngscan::testing_support
