// The input both scan targets read, so that a seed of either serves the other:
// a control byte, a crossing byte, five misalignment bytes (low five bits:
// where a piece starts past a 32-byte boundary), four little-endian 16-bit cut
// positions, then the data. What the control byte and the cuts choose is each
// target's own, described in its header comment.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace scan_fuzz {

constexpr int MAX_CUTS = 4;
constexpr int MAX_PIECES = MAX_CUTS + 1;
constexpr std::size_t CUT_BYTES = 2;
constexpr std::size_t CROSSING_AT = 1;
constexpr std::size_t MISALIGNMENT_AT = 2;
constexpr std::size_t CUTS_AT = MISALIGNMENT_AT + MAX_PIECES;
constexpr std::size_t HEADER_BYTES = CUTS_AT + MAX_CUTS * CUT_BYTES;
constexpr std::size_t PIECE_ALIGNMENT = 32;
// Pieces of a short stream-block shape.
constexpr std::uint64_t STREAM_BLOCK_LIMIT = 1024;
// The walks with a segment map take its size from the low 12 bits of the
// last cut (0: no segment map), so that segments end before, on and past the
// seams between pieces.
constexpr int SEGMENT_CUT = MAX_CUTS - 1;
constexpr std::uint64_t SEGMENT_SIZE_MASK = 0x0FFF;

inline std::uint64_t cut_position(const std::uint8_t* header, int i) {
    const std::uint8_t* cut = header + CUTS_AT + i * CUT_BYTES;
    return cut[0] | (std::uint64_t{cut[1]} << 8);
}

inline std::uint64_t segment_size(const std::uint8_t* header) {
    return cut_position(header, SEGMENT_CUT) & SEGMENT_SIZE_MASK;
}

struct Piece {
    std::uint64_t offset;  // within the bytes that were cut
    std::uint64_t length;
    std::size_t misalignment;
};

// `length` bytes cut at the header's first `cuts` positions, the bytes
// between two cuts at their own misalignment; with a limit, no piece is
// longer. Empty pieces are dropped: no walk passes one.
inline std::vector<Piece> cut_pieces(const std::uint8_t* header, int cuts, std::uint64_t length,
                                     std::uint64_t limit) {
    std::array<std::uint64_t, MAX_CUTS + 2> bounds{};
    for (int i = 0; i < cuts; ++i) {
        bounds[i + 1] = cut_position(header, i) % (length + 1);
    }
    std::sort(bounds.begin() + 1, bounds.begin() + cuts + 1);
    bounds[cuts + 1] = length;
    std::vector<Piece> pieces;
    for (int i = 0; i <= cuts; ++i) {
        const std::size_t misalignment = header[MISALIGNMENT_AT + i] % PIECE_ALIGNMENT;
        for (std::uint64_t at = bounds[i]; at < bounds[i + 1]; at += limit) {
            pieces.push_back(Piece{at, std::min(limit, bounds[i + 1] - at), misalignment});
        }
    }
    return pieces;
}

// A finding: libFuzzer keeps the input and reports the trap.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

}  // namespace scan_fuzz
