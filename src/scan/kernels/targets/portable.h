// The portable target's operations for the generic kernels: the baseline
// instruction set of the build's processor (SSE2 on x86-64, NEON on aarch64),
// reached through GCC's vector extensions, which both compile to 128-bit
// operations. A vector is two 64-bit words; the baseline has no population
// count or fused multiply-add instruction, so those are shifts and masks, and
// a libm call.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scan/kernels/generic/vectors.h"

namespace rngscan::portable {

// Two words, which the baseline's 128-bit registers hold.
using Vec = std::uint64_t __attribute__((vector_size(16)));
constexpr std::uint64_t VECTOR_BYTES = sizeof(Vec);
inline Vec load(const std::uint8_t* p) {
    return load_lanes<Vec>(p);
}

// One bits of each word in shifts, masks and adds only.
template <typename Word>
inline Word ones_in(Word x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    x += x >> 8;
    x += x >> 16;
    x += x >> 32;
    return x & 0x7F;
}

inline std::uint64_t word_ones(std::uint64_t w) {
    return ones_in(w);
}
inline Vec lane_popcounts(Vec v) {
    return ones_in(v);
}

// Carry-save trees of 32 vectors: one population count per 32, which here is
// a dozen shifts and masks. Vectors on 16-byte boundaries.
constexpr unsigned BIT_TREE_DEPTH = 5;
constexpr std::uint64_t BIT_BLOCK_ALIGNMENT = 16;

// The histogram reads byte k of a word from bit 8k.
inline std::uint32_t byte_at(std::uint64_t w, unsigned shift) {
    return static_cast<std::uint32_t>((w >> shift) & 0xFF);
}

// Whether all 128 bytes at p repeat the one-value word w. The words it
// compares start half a word later than those the counting loads (and the
// last ends at the block's end), so the compiler cannot hoist the counting
// loads above the test as shared with it; hoisted, the sixteen words outlive
// the registers and spill, and every spill is one more store beside the
// counter stores.
inline bool block_repeats(const std::uint8_t* p, std::uint64_t w) {
    constexpr std::uint64_t WORD = 8;
    constexpr std::uint64_t BLOCK = 128;
    const auto word_at = [](const std::uint8_t* q) {
        std::uint64_t x;
        std::memcpy(&x, q, sizeof x);
        return x;
    };
    std::uint64_t differ = word_at(p + BLOCK - WORD) ^ w;
#pragma GCC unroll 16
    for (unsigned j = 0; j + 1 < BLOCK / WORD; ++j) {
        differ |= word_at(p + WORD / 2 + WORD * j) ^ w;
    }
    return differ == 0;
}

// The serial products a block at a time: the 16-bit words at p + 2k and
// p + 2k + 1 hold the bytes a, b and b, c around every odd byte b, so one
// product b·(a + c) gives two pairs' products. Words loaded whole (no byte
// shuffles) and the fixed trip count, a multiple of every vector width, let
// GCC vectorise this at -O2 on the baseline with no scalar remainder.
// Unrolled whole, the vector loop costs no branch, which the fused kernel
// feels beside the histogram's work.
using SerialSums = std::uint64_t;
constexpr std::uint64_t SERIAL_STEP_BYTES = 128;
constexpr std::uint64_t SERIAL_STEP_LANE_GAIN = SERIAL_STEP_BYTES * 255 * 255;
constexpr std::uint64_t SERIAL_LANE_MAX = ~std::uint64_t{0};
constexpr bool SERIAL_MASKED_TAIL = false;

inline SerialSums serial_step(const std::uint8_t* p) {
    constexpr unsigned EARLIER_SHIFT = std::endian::native == std::endian::little ? 0 : 8;
    constexpr unsigned LATER_SHIFT = 8 - EARLIER_SHIFT;
    std::uint32_t sum = 0;
#pragma GCC unroll 8
    for (unsigned k = 0; k < SERIAL_STEP_BYTES / 2; ++k) {
        std::uint16_t ab;
        std::uint16_t bc;
        std::memcpy(&ab, p + 2 * k, sizeof ab);
        std::memcpy(&bc, p + 2 * k + 1, sizeof bc);
        const std::uint32_t a = (ab >> EARLIER_SHIFT) & 0xFF;
        const std::uint32_t b = (ab >> LATER_SHIFT) & 0xFF;
        const std::uint32_t c = (bc >> LATER_SHIFT) & 0xFF;
        sum += b * (a + c);
    }
    return sum;
}
inline std::uint64_t serial_total(SerialSums s) {
    return s;
}

// One bit per byte below 16 for the 64 bytes at p, byte k at bit k. SSE2,
// which every x86-64 processor has, compares 16 bytes at once: twice the
// speed of the word-wise form.
inline std::uint64_t low_bytes_of_block(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(15);
    std::uint64_t mask = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(low))} << (16 * k);
    }
    return mask;
#else
    // A byte is below 16 when its high nibble is 0.
    constexpr std::uint64_t NIBBLES = 0x0F0F0F0F0F0F0F0FULL;
    constexpr std::uint64_t SEVENS = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    constexpr std::uint64_t GATHER = 0x0102040810204080ULL;
    std::uint64_t mask = 0;
    for (unsigned w = 0; w < 8; ++w) {
        std::uint64_t word;
        std::memcpy(&word, p + 8 * w, sizeof word);
        const std::uint64_t high = (word >> 4) & NIBBLES;
        const std::uint64_t zero = ~((high + SEVENS) | high) & HIGH_BITS;
        mask |= (((zero >> 7) * GATHER) >> 56) << (8 * w);
    }
    return mask;
#endif
}

// The tabled statistics two values a vector. The fused step is a call here,
// one per lane, which the multiply and add of an exactly scaled step spare.
constexpr int STAT_LANES = 2;
// No 64-bit lane compares in the x86-64 baseline: the tabled pass tests
// lanes with shifts, subtractions and ors instead.
constexpr bool LANE_COMPARES = false;
constexpr bool FUSED_STEP_IS_CHEAP = false;

}  // namespace rngscan::portable

#include "scan/kernels/targets/portable_monte_carlo.h"
