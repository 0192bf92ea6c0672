// Differential target for the scan path: the data, cut into pieces the way the
// mapped and stream walks hand them to scan_buffer, must leave the global
// accumulators exactly as the per-sample reference leaves them for the whole.
//
// Input: a control byte (bit 0: bit mode; bit 1: stream origin; bits 2-3: one
// to four cuts; bit 4: serial sums start near 2^53), an alignment byte (piece
// start past a 32-byte boundary, low five bits), four little-endian 16-bit cut
// positions, then the data.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

constexpr std::uint64_t EXACT_LIMIT = std::uint64_t{1} << 53;
constexpr std::uint64_t LARGEST_TERM = 255 * 255;

struct Piece {
    std::uint64_t offset;  // within the bytes after the first
    std::uint64_t length;
};

// The bytes after the first, cut at the header's positions; a stream walk
// never hands over more than one block at a time. Empty pieces are dropped:
// neither walk passes one.
std::vector<Piece> cut_pieces(const std::uint8_t* header, int cuts, std::uint64_t length,
                              BufferOrigin origin) {
    std::array<std::uint64_t, MAX_CUTS + 2> bounds{};
    for (int i = 0; i < cuts; ++i) {
        const std::uint8_t* cut = header + i * CUT_BYTES;
        const std::uint64_t position = cut[0] | (std::uint64_t{cut[1]} << 8);
        bounds[i + 1] = position % (length + 1);
    }
    std::sort(bounds.begin() + 1, bounds.begin() + cuts + 1);
    bounds[cuts + 1] = length;
    std::vector<Piece> pieces;
    for (int i = 0; i <= cuts; ++i) {
        const std::uint64_t limit = origin == BufferOrigin::stream ? STREAM_BLOCK_LIMIT : length;
        for (std::uint64_t at = bounds[i]; at < bounds[i + 1]; at += limit) {
            pieces.push_back(Piece{at, std::min(limit, bounds[i + 1] - at)});
        }
    }
    return pieces;
}

// A start for the serial sums one above what the byte kernels need to prove
// that the longest piece stays exact, so that they take their single-accumulator
// path there (a real input gets there only after some 10^11 bytes). Returns 0
// (no raise) when the sums of this input would then pass 2^53: beyond it the
// order of the additions decides the rounding, and the kernels' order is not
// the reference's.
double near_limit_start(const std::uint8_t* data, std::uint64_t length,
                        const std::vector<Piece>& pieces, bool bit_mode) {
    std::uint64_t longest = 0;
    for (const Piece& p : pieces) {
        longest = std::max(longest, p.length);
    }
    if (longest == 0) {
        return 0.0;
    }
    const std::uint64_t start = EXACT_LIMIT - LARGEST_TERM * longest + 1;
    std::uint64_t squares = 0;
    std::uint64_t products = 0;
    for (std::uint64_t i = 0; i < length && !bit_mode; ++i) {
        squares += std::uint64_t{data[i]} * data[i];
        products += i > 0 ? std::uint64_t{data[i - 1]} * data[i] : 0;
    }
    // Bit sums grow by at most 8 per byte; the loop above leaves them at zero.
    const std::uint64_t bit_growth = bit_mode ? 8 * length : 0;
    const bool exact =
        start + squares + bit_growth <= EXACT_LIMIT && start + products + bit_growth <= EXACT_LIMIT;
    return exact ? static_cast<double>(start) : 0.0;
}

void raise_sums(Accumulators& acc, double start) {
    acc.sum += start;
    acc.sum_squares += start;
    acc.sum_products += start;
}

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
        // The stream walk books each block's samples as it reads the block.
        rngscan::accumulators.total_samples += length * (rngscan::run_options.bit_mode ? 8 : 1);
    }
    rngscan::scan_buffer(base + misalignment, length, origin);
    ASAN_UNPOISON_MEMORY_REGION(base, misalignment);
    std::free(block);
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
    if (length == 0) {
        return 0;  // no scan runs; nothing to compare
    }
    const std::uint8_t* rest = data + 1;
    const std::uint64_t rest_length = length - 1;
    const std::uint64_t samples_per_byte = bit_mode ? 8 : 1;
    const std::vector<Piece> pieces = cut_pieces(input + 2, cuts, rest_length, origin);
    const double start =
        (control & 16) != 0 ? near_limit_start(data, length, pieces, bit_mode) : 0.0;

    Accumulators expected{};
    rngscan::reference::add_first_sample(expected, data[0], bit_mode);
    raise_sums(expected, start);
    expected.total_samples += rest_length * samples_per_byte;
    rngscan::reference::scan_buffer(expected, rest, rest_length, bit_mode);

    rngscan::accumulators = Accumulators{};
    rngscan::run_options.bit_mode = bit_mode;
    rngscan::add_first_sample(data[0]);
    raise_sums(rngscan::accumulators, start);
    if (origin == BufferOrigin::mapped) {
        // The mapped walk books every sample before its first chunk.
        rngscan::accumulators.total_samples += rest_length * samples_per_byte;
    }
    for (const Piece& p : pieces) {
        scan_piece(rest + p.offset, p.length, origin, misalignment);
    }

    const ::testing::AssertionResult same =
        rngscan::same_accumulators(expected, rngscan::accumulators);
    if (!same) {
        std::fprintf(stderr, "accumulators differ (%s mode, %s pieces, start %.17g): %s\n",
                     bit_mode ? "bit" : "byte",
                     origin == BufferOrigin::stream ? "stream" : "mapped", start, same.message());
        __builtin_trap();
    }
    return 0;
}
