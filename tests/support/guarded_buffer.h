// Buffers placed flush against an unreadable page, so a kernel that reads one
// byte before or after its buffer faults instead of passing silently.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rngscan::testing_support {

class GuardedBuffer {
  public:
    // `capacity` readable bytes between two PROT_NONE pages.
    explicit GuardedBuffer(std::size_t capacity) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        usable_ = (capacity + page_ - 1) / page_ * page_;
        if (usable_ == 0) {
            usable_ = page_;
        }
        void* base = mmap(nullptr, usable_ + 2 * page_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            std::abort();
        }
        base_ = static_cast<std::uint8_t*>(base);
        // Without the guards the tests would pass silently, so insist on them.
        if (mprotect(base_, page_, PROT_NONE) != 0 ||
            mprotect(base_ + page_ + usable_, page_, PROT_NONE) != 0) {
            std::abort();
        }
    }
    ~GuardedBuffer() { munmap(base_, usable_ + 2 * page_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Copies `bytes` so that the last one sits right before the trailing guard page.
    const std::uint8_t* place_at_end(const std::uint8_t* bytes, std::size_t length) {
        std::uint8_t* p = base_ + page_ + usable_ - length;
        if (length > 0) {  // an empty vector's data() may be null
            std::memcpy(p, bytes, length);
        }
        return p;
    }
    // Copies `bytes` so that the first one sits right after the leading guard page.
    const std::uint8_t* place_at_start(const std::uint8_t* bytes, std::size_t length) {
        std::uint8_t* p = base_ + page_;
        if (length > 0) {
            std::memcpy(p, bytes, length);
        }
        return p;
    }

  private:
    std::uint8_t* base_ = nullptr;
    std::size_t page_ = 0;
    std::size_t usable_ = 0;
};

}  // namespace rngscan::testing_support
