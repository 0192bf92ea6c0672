#include "scan/kernels/byte_histogram_bank.h"

#include <memory>

namespace rngscan::histogram_bank {

// Not on the stack, where 4 KiB is a quarter of what ulimit -s 16 leaves, and
// not in thread-local storage itself either: glibc carves a thread's static
// TLS out of that thread's stack, whose size the same limit sets. Each thread
// allocates its own bank on first use and frees it when it ends.
SubCounterBank& thread_bank() {
    thread_local const std::unique_ptr<SubCounterBank> bank = std::make_unique<SubCounterBank>();
    return *bank;
}

}  // namespace rngscan::histogram_bank
