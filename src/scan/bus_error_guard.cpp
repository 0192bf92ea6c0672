#include "scan/bus_error_guard.h"

#include <signal.h>

#include <atomic>
#include <csetjmp>

namespace rngscan {

namespace {

// A file that shrinks under its mapping raises SIGBUS on the first read of a
// page past its new end, on the thread that read it. The handler only reads
// lock-free atomics and a thread's own exit, calls sigaction and raise, and
// jumps out of plain kernel code: all of it is async-signal-safe.
std::atomic<std::uintptr_t> guarded_begin{0};
std::atomic<std::uintptr_t> guarded_end{0};
struct sigaction previous_bus_action {};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);

// The exit of the innermost run_guarded on this thread. Initial-exec TLS is a
// plain thread-pointer load, safe in a signal handler.
__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* bus_error_exit = nullptr;

extern "C" void on_bus_error(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR && bus_error_exit != nullptr &&
        address >= guarded_begin.load() && address < guarded_end.load()) {
        siglongjmp(*bus_error_exit, 1);
    }
    sigaction(SIGBUS, &previous_bus_action, nullptr);
    if (info->si_code <= 0) {
        raise(SIGBUS);  // sent, not a fault: pass it on once we return
    }
    // A fault repeats when the access is retried on return.
}

// The jump target lives in a frame of its own, so no local object of the
// caller is changed between sigsetjmp and the jump.
bool run_jumpable(void (*body)(void*), void* context, sigjmp_buf& exit) {
    if (sigsetjmp(exit, 1) != 0) {
        return false;
    }
    body(context);
    return true;
}

}  // namespace

BusErrorGuard::BusErrorGuard(const std::uint8_t* begin, std::uint64_t length) {
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    guarded_begin.store(start);
    guarded_end.store(start + length);
    struct sigaction guard {};
    guard.sa_sigaction = on_bus_error;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGBUS, &guard, &previous_bus_action);
}

BusErrorGuard::~BusErrorGuard() {
    sigaction(SIGBUS, &previous_bus_action, nullptr);
    guarded_begin.store(0);
    guarded_end.store(0);
}

bool run_guarded(void (*body)(void*), void* context) {
    sigjmp_buf exit;
    sigjmp_buf* const outer = bus_error_exit;
    bus_error_exit = &exit;
    const bool complete = run_jumpable(body, context, exit);
    bus_error_exit = outer;
    return complete;
}

}  // namespace rngscan
