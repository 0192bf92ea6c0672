// Threads that run one function beside the caller, for one scan.
#pragma once

#include <pthread.h>

#include <vector>

namespace rngscan {

// Starts up to `count` threads, each running `body(context, index)` with
// index 1, 2, ... (index 0 is left to the caller, which runs its own share).
// A thread that cannot be created is not retried: the work is shared among
// those that started, so a scan goes on with fewer threads, down to the
// caller's alone. Every thread is joined before the object goes.
class WorkerThreads {
  public:
    using Body = void (*)(void* context, unsigned index);

    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() { join(); }

    // Returns the number of threads started, 0 to `count`.
    unsigned start(unsigned count, Body body, void* context);
    void join();

  private:
    struct Launch {
        Body body;
        void* context;
        unsigned index;
    };
    static void* run(void* launch);

    std::vector<Launch> launches_;
    std::vector<pthread_t> threads_;
};

}  // namespace rngscan
