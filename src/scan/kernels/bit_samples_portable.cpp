#include <bit>
#include <cstdint>

#include "scan/kernels/bit_samples.h"
#include "scan/kernels/portable_words.h"

namespace rngscan::portable {

namespace {

constexpr std::uint64_t WORD_BYTES = 8;

}  // namespace

// The buffer read as little-endian 64-bit words is the bit sequence in order:
// the ones are a population count, and the one-one neighbours that of
// w & (w << 1), bit 0 of each word paired with bit 63 of the word before.
void scan_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t ones = 0;
    std::uint64_t pairs = 0;
    std::uint64_t previous = acc.last_sample;
    std::uint64_t at = 0;
    for (; length - at >= WORD_BYTES; at += WORD_BYTES) {
        const std::uint64_t w = load_le64(data + at);
        ones += static_cast<std::uint64_t>(std::popcount(w));
        pairs += static_cast<std::uint64_t>(std::popcount(w & ((w << 1) | previous)));
        previous = w >> 63;
    }
    for (; at < length; ++at) {
        const std::uint32_t b = data[at];
        ones += static_cast<std::uint64_t>(std::popcount(b));
        const std::uint32_t chain = (b << 1) | static_cast<std::uint32_t>(previous);
        pairs += static_cast<std::uint64_t>(std::popcount(b & chain));
        previous = b >> 7;
    }
    acc.counts[1] += ones;
    acc.sum += ones;
    acc.sum_squares += ones;
    acc.sum_products += pairs;
    acc.last_sample = static_cast<std::uint32_t>(previous);
}

}  // namespace rngscan::portable
