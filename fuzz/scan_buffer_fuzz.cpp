// Differential target for the scan path: the data, cut into pieces the way the
// mapped and stream walks hand them to scan_buffer, must leave the global
// accumulators exactly as the per-sample reference leaves them for the whole.
//
// Input: a control byte (bit 0: bit mode; bit 1: stream origin; bits 2-3: one
// to four cuts), an alignment byte (piece start past a 32-byte boundary, low
// five bits), four little-endian 16-bit cut positions, then the data.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/options.h"
#include "scan/accumulators.h"
#include "scan/reference.h"
#include "scan/scan_buffer.h"

namespace {

using rngscan::Accumulators;
using rngscan::BufferOrigin;

constexpr int MAX_CUTS = 4;
constexpr std::size_t CUT_BYTES = 2;
constexpr std::size_t HEADER_BYTES = 2 + MAX_CUTS * CUT_BYTES;
constexpr std::size_t PIECE_ALIGNMENT = 32;
constexpr std::uint64_t STREAM_BLOCK_LIMIT = 1024;  // the stream walk's block size

// Scans a copy of the piece held in an allocation that ends exactly where the
// piece ends, so that AddressSanitizer reports any read past it. The bytes in
// front of it (the misalignment) are poisoned as far as the shadow's 8-byte
// granules allow, so reads before it are caught too when they leave the granule.
void scan_piece(const std::uint8_t* data, std::uint64_t length, BufferOrigin origin,
                std::size_t misalignment) {
    void* block = nullptr;
    if (posix_memalign(&block, PIECE_ALIGNMENT, misalignment + length) != 0) {
        std::abort();
    }
    auto* base = static_cast<std::uint8_t*>(block);
    std::memcpy(base + misalignment, data, length);
    ASAN_POISON_MEMORY_REGION(base, misalignment);
    if (origin == BufferOrigin::stream) {
        rngscan::accumulators.total_samples += length * (rngscan::run_options.bit_mode ? 8 : 1);
    }
    rngscan::scan_buffer(base + misalignment, length, origin);
    ASAN_UNPOISON_MEMORY_REGION(base, misalignment);
    std::free(block);
}

// A stream walk never hands over more than one block at a time.
void scan_range(const std::uint8_t* data, std::uint64_t length, BufferOrigin origin,
                std::size_t misalignment) {
    const std::uint64_t limit = origin == BufferOrigin::stream ? STREAM_BLOCK_LIMIT : length;
    while (length > 0) {
        const std::uint64_t n = std::min(length, limit);
        scan_piece(data, n, origin, misalignment);
        data += n;
        length -= n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < HEADER_BYTES) {
        return 0;
    }
    const std::uint8_t control = input[0];
    const bool bit_mode = (control & 1) != 0;
    const BufferOrigin origin = (control & 2) != 0 ? BufferOrigin::stream : BufferOrigin::mapped;
    const int cuts = 1 + ((control >> 2) & 3);
    const std::size_t misalignment = input[1] % PIECE_ALIGNMENT;
    const std::uint8_t* data = input + HEADER_BYTES;
    const std::uint64_t length = size - HEADER_BYTES;

    const Accumulators expected = rngscan::reference::scan_input(data, length, bit_mode);

    rngscan::accumulators = Accumulators{};
    rngscan::run_options.bit_mode = bit_mode;
    if (length > 0) {
        rngscan::add_first_sample(data[0]);
        const std::uint8_t* rest = data + 1;
        const std::uint64_t rest_length = length - 1;
        if (origin == BufferOrigin::mapped) {
            // The mapped walk books every sample before its first chunk.
            rngscan::accumulators.total_samples += rest_length * (bit_mode ? 8 : 1);
        }
        std::array<std::uint64_t, MAX_CUTS + 2> bounds{};
        for (int i = 0; i < cuts; ++i) {
            const std::uint8_t* cut = input + 2 + i * CUT_BYTES;
            const std::uint64_t position = cut[0] | (std::uint64_t{cut[1]} << 8);
            bounds[i + 1] = position % (rest_length + 1);
        }
        std::sort(bounds.begin() + 1, bounds.begin() + cuts + 1);
        bounds[cuts + 1] = rest_length;
        for (int i = 0; i <= cuts; ++i) {
            scan_range(rest + bounds[i], bounds[i + 1] - bounds[i], origin, misalignment);
        }
    }

    const ::testing::AssertionResult same =
        rngscan::same_accumulators(expected, rngscan::accumulators);
    if (!same) {
        std::fprintf(stderr, "accumulators differ (%s mode, %s pieces): %s\n",
                     bit_mode ? "bit" : "byte",
                     origin == BufferOrigin::stream ? "stream" : "mapped", same.message());
        __builtin_trap();
    }
    return 0;
}
