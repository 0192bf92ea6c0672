// A pseudo-terminal to stand for a program's standard error: what is written
// to its slave side is collected, byte for byte, from its master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace rngscan::testing_support {

class PseudoTerminal {
  public:
    // Raw, so that nothing written is translated; `columns` wide, as
    // TIOCGWINSZ on the slave side tells.
    explicit PseudoTerminal(unsigned short columns = 80) {
        termios settings{};
        cfmakeraw(&settings);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (openpty(&master_, &slave_, nullptr, &settings, &size) != 0) {
            std::abort();
        }
        // A child gets the slave side only where it is put (dup2 clears the flag).
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
    ~PseudoTerminal() {
        stop_collecting();
        close(slave_);
        close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int slave() const { return slave_; }
    const std::string& received() const { return received_; }

    // Collects what has arrived so far, without waiting.
    void drain() {
        while (read_some(0)) {
        }
    }

    // Collects until what arrived after the first `from` bytes holds `wanted`;
    // false when `limit` passes first.
    bool wait_for(std::string_view wanted, std::size_t from, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (received_.find(wanted, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            read_some(POLL_MS);
        }
        return true;
    }

    // Collects on a thread of its own, so that a child writing to the slave
    // side never waits for the test to read; stop_collecting ends it. The
    // slave side stays open here meanwhile: nothing the child wrote is lost
    // when it exits.
    void start_collecting() {
        collecting_ = true;
        collector_ = std::thread([this] {
            while (collecting_) {
                read_some(POLL_MS);
            }
        });
    }
    const std::string& stop_collecting() {
        if (collector_.joinable()) {
            collecting_ = false;
            collector_.join();
        }
        drain();
        return received_;
    }

  private:
    static constexpr int POLL_MS = 50;

    bool read_some(int timeout_ms) {
        pollfd watched{master_, POLLIN, 0};
        if (poll(&watched, 1, timeout_ms) <= 0 || (watched.revents & POLLIN) == 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string received_;
    std::atomic<bool> collecting_{false};
    std::thread collector_;
};

}  // namespace rngscan::testing_support
