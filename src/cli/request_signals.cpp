#include "cli/request_signals.h"

#include <signal.h>

#include <csignal>

#include "core/scan_control.h"
#include "report/picture_file.h"

namespace rngscan {

namespace {

// The process-wide state a signal handler must reach, and nothing else: the
// requests of the scan that runs, and the signal that stopped it.
constinit ScanControl requests{};
volatile std::sig_atomic_t stop_signal = 0;
// Until the input is open there is no byte to report on or to end the input
// after; an open of a named pipe waits there for a writer.
volatile std::sig_atomic_t input_open = 0;

constexpr int SHELL_SIGNAL_STATUS = 128;

// Ends the process by `signal`, as if no handler had been installed: it is
// delivered as soon as the handler that calls this returns.
void end_now(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void on_report_request(int /*signal*/) {
    if (input_open != 0) {
        requests.snapshot.store(true, std::memory_order_relaxed);
    }
}

// Only async-signal-safe calls: atomics, unlink, signal and raise. A stop
// before the input is open ends the process there: an open that waits would
// otherwise go on waiting, since the handlers restart it.
void on_stop_request(int signal) {
    if (input_open == 0) {
        remove_unfinished_picture();
        end_now(signal);
        return;
    }
    if (requests.stop.load(std::memory_order_relaxed)) {
        if (signal == SIGINT) {
            remove_unfinished_picture();
            end_now(SIGINT);
        }
        return;
    }
    stop_signal = signal;
    requests.stop.store(true, std::memory_order_relaxed);
}

// Interrupted reads and writes go on where they were: a request must not
// make a write of the report fail.
void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// A reader that is gone ends the process by SIGPIPE, as it would without
// a handler, but not before the picture's hidden file is removed.
void on_closed_output(int signal) {
    remove_unfinished_picture();
    end_now(signal);
}

// SIGPIPE ignored by whoever started the process stays ignored: writes then
// fail with EPIPE, which the report's writer reports.
void install_unless_ignored(int signal, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        install(signal, handler);
    }
}

}  // namespace

void install_request_handlers() {
    install(SIGUSR1, on_report_request);
    install(SIGINT, on_stop_request);
    install(SIGTERM, on_stop_request);
    install_unless_ignored(SIGPIPE, on_closed_output);
}

void opening_input() {
    input_open = 0;
}

void input_opened() {
    input_open = 1;
}

ScanControl& request_control() {
    return requests;
}

void reset_scan_requests() {
    requests.snapshot.store(false, std::memory_order_relaxed);
    // A signal coming between the two lines leaves stop_signal set, and the
    // run ends by it before another input is opened.
    if (stop_signal == 0) {
        requests.stop.store(false, std::memory_order_relaxed);
    }
}

int stopping_signal() {
    return stop_signal;
}

int end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    return SHELL_SIGNAL_STATUS + signal;
}

}  // namespace rngscan
