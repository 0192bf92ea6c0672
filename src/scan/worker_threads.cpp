#include "scan/worker_threads.h"

#include <signal.h>

#include <cstddef>

namespace rngscan {

namespace {

// The threads' stacks hold the kernels' frames (a few KiB) and nothing large,
// and a stack size set here does not follow the process's stack limit, which
// may be far smaller (ulimit -s) or far larger than they need.
constexpr std::size_t WORKER_STACK_SIZE = std::size_t{512} << 10;

}  // namespace

void* WorkerThreads::run(void* launch) {
    const auto* l = static_cast<const Launch*>(launch);
    l->body(l->context, l->index);
    return nullptr;
}

unsigned WorkerThreads::start(unsigned count, Body body, void* context) {
    // Filled before any thread starts: the threads keep pointers into it.
    launches_.clear();
    for (unsigned i = 0; i < count; ++i) {
        launches_.push_back(Launch{body, context, i + 1});
    }
    threads_.reserve(count);
    // A thread starts with its creator's signal mask: blocking every signal
    // around the creation leaves signals to the threads that ask for them.
    // SIGPIPE is the thread's own, sent to the one whose write meets a
    // closed pipe: a worker keeps it as its creator has it, so that a
    // worker writing records to a reader that is gone ends the process as
    // the program's own thread would.
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    sigset_t every_signal;
    sigfillset(&every_signal);
    if (sigismember(&before, SIGPIPE) == 0) {
        sigdelset(&every_signal, SIGPIPE);
    }
    pthread_sigmask(SIG_SETMASK, &every_signal, nullptr);
    pthread_attr_t attributes;
    const bool have_attributes = pthread_attr_init(&attributes) == 0;
    const bool sized =
        have_attributes && pthread_attr_setstacksize(&attributes, WORKER_STACK_SIZE) == 0;
    for (unsigned i = 0; i < count; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, sized ? &attributes : nullptr, &WorkerThreads::run,
                           &launches_[i]) != 0) {
            break;
        }
        threads_.push_back(thread);
    }
    if (have_attributes) {
        pthread_attr_destroy(&attributes);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return static_cast<unsigned>(threads_.size());
}

void WorkerThreads::join() {
    for (const pthread_t thread : threads_) {
        pthread_join(thread, nullptr);
    }
    threads_.clear();
}

}  // namespace rngscan
