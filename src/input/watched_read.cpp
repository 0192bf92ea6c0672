#include "input/watched_read.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace rngscan {

namespace {

bool requested(const ScanControl& control) {
    return control.stop.load(std::memory_order_relaxed) ||
           control.snapshot.load(std::memory_order_relaxed);
}

}  // namespace

sigset_t request_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

RequestSignalsHeld::RequestSignalsHeld() {
    const sigset_t held = request_signals();
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

RequestSignalsHeld::~RequestSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

// Each read follows a wait that lets the request signals in and that a
// signal ends: a request made at any moment ends the wait, or is seen before
// it. A read after the wait finds bytes, the end or an error, and does not
// wait itself.
BlockFill read_watched_block(int fd, std::uint8_t* block, std::size_t size,
                             const ScanControl& control) {
    // A descriptor that cannot be read never becomes readable either.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return {-1, false, errno};
    }
    if ((flags & O_ACCMODE) == O_WRONLY) {
        return {-1, false, EBADF};  // what a read of it would fail with
    }
    const RequestSignalsHeld held;
    sigset_t open_mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &open_mask);
    sigdelset(&open_mask, SIGINT);
    sigdelset(&open_mask, SIGTERM);
    sigdelset(&open_mask, SIGUSR1);
    std::size_t filled = 0;
    while (filled < size) {
        if (requested(control)) {
            break;
        }
        pollfd watched{fd, POLLIN, 0};
        if (ppoll(&watched, 1, nullptr, &open_mask) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {-1, false, errno};
        }
        const ssize_t n = read(fd, block + filled, size - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return {static_cast<std::ptrdiff_t>(filled), true};
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return {-1, false, errno};
        }
    }
    return {static_cast<std::ptrdiff_t>(filled), false};
}

}  // namespace rngscan
