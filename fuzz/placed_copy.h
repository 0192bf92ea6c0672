// A copy of some bytes in an allocation that ends exactly where they end, so
// that AddressSanitizer reports any read past them. The bytes in front of them
// (the misalignment) are poisoned as far as the shadow's 8-byte granules allow,
// so reads before them are caught too when they leave the granule.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scan_fuzz_input.h"

namespace scan_fuzz {

class PlacedCopy {
  public:
    PlacedCopy(const std::uint8_t* data, std::uint64_t length, std::size_t misalignment)
        : misalignment_(misalignment) {
        if (posix_memalign(&block_, PIECE_ALIGNMENT, misalignment + length) != 0) {
            std::abort();
        }
        std::memcpy(bytes(), data, length);
        ASAN_POISON_MEMORY_REGION(block_, misalignment_);
    }
    PlacedCopy(const PlacedCopy&) = delete;
    PlacedCopy& operator=(const PlacedCopy&) = delete;
    ~PlacedCopy() {
        ASAN_UNPOISON_MEMORY_REGION(block_, misalignment_);
        std::free(block_);
    }

    std::uint8_t* bytes() { return static_cast<std::uint8_t*>(block_) + misalignment_; }

  private:
    void* block_ = nullptr;
    std::size_t misalignment_;
};

}  // namespace scan_fuzz
