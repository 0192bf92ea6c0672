// Cache-line aligned byte buffers for the blocks the threaded scans read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace rngscan {

// Aligned so that the kernels' vector loads never straddle a cache line.
constexpr std::size_t BLOCK_ALIGNMENT = 64;

struct AlignedDelete {
    void operator()(std::uint8_t* p) const {
        ::operator delete[](p, std::align_val_t{BLOCK_ALIGNMENT});
    }
};
using AlignedBytes = std::unique_ptr<std::uint8_t[], AlignedDelete>;

// `size` bytes, or null when memory is short.
inline AlignedBytes allocate_aligned(std::size_t size) {
    return AlignedBytes(new (std::align_val_t{BLOCK_ALIGNMENT}, std::nothrow) std::uint8_t[size]);
}

}  // namespace rngscan
