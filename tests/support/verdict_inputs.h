// Inputs whose verdict is known: patterns that must fail and a random input
// made just suspect.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace rngscan::testing_support {

inline std::vector<std::uint8_t> counter_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// The low byte of a full-period LCG modulo 2^32: its low bits have periods
// 2, 4, ..., 256, so every value comes exactly once in every 256 outputs.
inline std::vector<std::uint8_t> lcg_low_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t state = 20261224;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

// Random bytes whose bit 5 is set 51% of the time.
inline std::vector<std::uint8_t> leaning_bit_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes = random_bytes(length, 21);
    std::mt19937_64 coin(5);
    constexpr std::uint64_t LIMIT = 51 * (std::uint64_t{1} << 32) / 100;
    for (auto& b : bytes) {
        const bool set = (coin() >> 32) < LIMIT;
        b = static_cast<std::uint8_t>((b & ~0x20) | (set ? 0x20 : 0));
    }
    return bytes;
}

// Generators whose faults only tests of the order of the bytes see.

// xorshift32 with the shifts (1, 3, 10), each word's four bytes most
// significant first: every word is a linear function of the one before.
inline std::vector<std::uint8_t> xorshift32_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 4 == 0) {
            x ^= x << 1;
            x ^= x >> 3;
            x ^= x << 10;
        }
        bytes[i] = static_cast<std::uint8_t>(x >> (24 - 8 * (i % 4)));
    }
    return bytes;
}

// The top byte of an LCG modulo 2^32 (Numerical Recipes' constants): its
// points lie on a lattice.
inline std::vector<std::uint8_t> lcg_top_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// The top byte of RANDU, x' = 65539 x mod 2^31: (t2 - 6 t1 + 9 t0) mod 256
// takes 15 values.
inline std::vector<std::uint8_t> randu_top_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = (state * 65539u) & 0x7FFFFFFF;
        b = static_cast<std::uint8_t>(state >> 23);
    }
    return bytes;
}

// Random bytes, each of which repeats the byte two places back half the time.
inline std::vector<std::uint8_t> lag_two_repeat_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes = random_bytes(length, 23);
    std::mt19937_64 coin(7);
    for (std::size_t i = 2; i < length; ++i) {
        if (coin() & 1) {
            bytes[i] = bytes[i - 2];
        }
    }
    return bytes;
}

inline std::vector<std::uint8_t> text_bytes(std::size_t length) {
    const std::string line = "It was the best of times, it was the worst of times.\n";
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    }
    return bytes;
}

// Seeded random bytes with bit 0 set in just enough more of them that its
// share of ones lies 4.3 standard deviations high: p = 1.7e-5, between the
// two levels of twenty tests (5e-8 and 5e-5). The bytes changed are spread
// over the whole input; crowded at its start they would fail the rank test.
inline std::vector<std::uint8_t> suspect_bytes(std::size_t length) {
    std::vector<std::uint8_t> bytes = random_bytes(length, 9);
    std::int64_t ones = 0;
    for (const std::uint8_t b : bytes) {
        ones += b & 1;
    }
    const auto n = static_cast<double>(length);
    auto missing = static_cast<std::int64_t>(n / 2 + 4.3 * std::sqrt(n) / 2) - ones;
    const std::size_t stride = length / static_cast<std::size_t>(2 * missing + 1) | 1;
    for (std::size_t i = 0; missing > 0; i = (i + stride) % length) {
        if ((bytes[i] & 1) == 0) {
            bytes[i] |= 1;
            --missing;
        }
    }
    return bytes;
}

}  // namespace rngscan::testing_support
