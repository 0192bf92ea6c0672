// Turns a read of a mapped file that shrank (SIGBUS) into a failed scan, on
// whichever thread made the read.
#pragma once

#include <cstdint>

namespace rngscan {

// While an object lives, a SIGBUS raised by a read of [begin, begin + length)
// ends the innermost run_guarded call of the thread that faulted; any other
// SIGBUS goes to the disposition that was there before. One guard at a time.
class BusErrorGuard {
  public:
    BusErrorGuard(const std::uint8_t* begin, std::uint64_t length);
    ~BusErrorGuard();
    BusErrorGuard(const BusErrorGuard&) = delete;
    BusErrorGuard& operator=(const BusErrorGuard&) = delete;
};

// Runs `body(context)` on this thread. Returns false when a read of the
// guarded range faulted and ended it. `body` must hold no lock and own no
// object that needs destroying at the point where it may fault: it is left by
// a jump.
bool run_guarded(void (*body)(void* context), void* context);

}  // namespace rngscan
