// No <unistd.h> here: with 64-bit offsets it renames pread to pread64, and
// both names must be defined to stand in for either.
#include "scan/failing_pread.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>

namespace rngscan::testing_support {

namespace {

std::atomic<int> failing_fd{-1};
std::atomic<int> failing_error{0};
std::atomic<int> failures_left{0};
std::atomic<unsigned> calls{0};

// True when this call is to fail: every other call while failures are left.
bool fails_now(int fd) {
    if (fd != failing_fd.load() || failures_left.load() <= 0 || calls.fetch_add(1) % 2 != 0) {
        return false;
    }
    return failures_left.fetch_sub(1) > 0;
}

using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

ssize_t forward(const char* name, int fd, void* into, size_t length, off_t offset) {
    static std::atomic<PreadFunction> found[2]{};
    const int which = name[5] == '\0' ? 0 : 1;
    PreadFunction real = found[which].load();
    if (real == nullptr) {
        real = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, name));
        found[which].store(real);
    }
    if (fails_now(fd)) {
        errno = failing_error.load();
        return -1;
    }
    return real(fd, into, length, offset);
}

}  // namespace

void fail_preads(int fd, int error, int count) {
    failing_error.store(error);
    calls.store(0);
    failures_left.store(count);
    failing_fd.store(fd);
}

int preads_left_to_fail() {
    return failures_left.load() > 0 ? failures_left.load() : 0;
}

}  // namespace rngscan::testing_support

extern "C" ssize_t pread(int fd, void* into, size_t length, off_t offset) {
    return rngscan::testing_support::forward("pread", fd, into, length, offset);
}

extern "C" ssize_t pread64(int fd, void* into, size_t length, off_t offset) {
    return rngscan::testing_support::forward("pread64", fd, into, length, offset);
}
