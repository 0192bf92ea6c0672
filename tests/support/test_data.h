// Reproducible test contents: seeded random bytes and the patterns that take a
// kernel's shortcuts (equal words, one-value runs, alternating bits).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rngscan::testing_support {

inline std::vector<std::uint8_t> random_bytes(std::size_t length, std::uint64_t seed) {
    std::vector<std::uint8_t> out(length);
    std::uint64_t state = seed;
    for (auto& b : out) {
        // splitmix64
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        b = static_cast<std::uint8_t>(z ^ (z >> 31));
    }
    return out;
}

struct NamedContent {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Every content kind the kernels must agree with the reference on.
inline std::vector<NamedContent> content_kinds(std::size_t length, std::uint64_t seed = 1) {
    std::vector<NamedContent> kinds;
    kinds.push_back({"random", random_bytes(length, seed)});
    kinds.push_back({"zeros", std::vector<std::uint8_t>(length, 0x00)});
    kinds.push_back({"all 0xFF", std::vector<std::uint8_t>(length, 0xFF)});
    kinds.push_back({"all 0x77", std::vector<std::uint8_t>(length, 0x77)});

    std::vector<std::uint8_t> words(length);
    for (std::size_t i = 0; i < length; ++i) {
        words[i] = static_cast<std::uint8_t>(0x41 + i % 8);  // equal 8-byte words, distinct bytes
    }
    kinds.push_back({"equal words", words});

    std::vector<std::uint8_t> one_off = words;
    for (std::size_t i = 5; i < length; i += 16) {
        one_off[i] ^= 0x20;  // every second word differs from its pair in one byte
    }
    kinds.push_back({"words differing in one byte", one_off});

    std::vector<std::uint8_t> near_uniform(length, 0x33);
    for (std::size_t i = 3; i < length; i += 16) {
        near_uniform[i] = 0x34;  // one-value words whose pair differs in a byte
    }
    kinds.push_back({"one-value words broken by one byte", near_uniform});

    std::vector<std::uint8_t> nearly_one_value(length, 0x5A);
    for (std::size_t word = 0; word * 8 < length; ++word) {
        // Equal word pairs that are one value but for byte 0 (first pair of
        // each 32 bytes) or byte 7 (second pair): only an exact one-value
        // test tells them from a true run.
        const std::size_t at = word * 8 + ((word / 2) % 2 ? 7 : 0);
        if (at < length) {
            nearly_one_value[at] = 0x5B;
        }
    }
    kinds.push_back({"equal words, one value but for an end byte", nearly_one_value});

    std::vector<std::uint8_t> alternating(length);
    for (std::size_t i = 0; i < length; ++i) {
        alternating[i] = (i % 2) ? 0xAA : 0x55;
    }
    kinds.push_back({"alternating bits", alternating});

    std::vector<std::uint8_t> runs(length);
    for (std::size_t i = 0; i < length; ++i) {
        runs[i] = ((i / 37) % 2) ? 0xFF : 0x00;  // runs that straddle block edges
    }
    kinds.push_back({"0x00/0xFF runs", runs});
    return kinds;
}

}  // namespace rngscan::testing_support
