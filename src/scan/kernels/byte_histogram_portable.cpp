#include <cstdint>

#include "scan/kernels/byte_histogram.h"
#include "scan/kernels/portable_words.h"

namespace rngscan::portable {

namespace {

constexpr unsigned VALUES = 256;
constexpr unsigned TABLES = 4;
constexpr std::uint64_t WORD_BYTES = 8;

}  // namespace

// Four tables of 64-bit counters, one per byte position modulo 4, so that
// equal neighbouring bytes update different counters.
void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    std::uint64_t tables[TABLES][VALUES] = {};
    std::uint64_t i = 0;
    for (; length - i >= WORD_BYTES; i += WORD_BYTES) {
        const std::uint64_t w = load_le64(data + i);
        for (unsigned k = 0; k < WORD_BYTES; ++k) {
            ++tables[k % TABLES][(w >> (8 * k)) & 0xFF];
        }
    }
    for (; i < length; ++i) {
        ++tables[i % TABLES][data[i]];
    }
    for (unsigned v = 0; v < VALUES; ++v) {
        const std::uint64_t c = tables[0][v] + tables[1][v] + tables[2][v] + tables[3][v];
        acc.counts[v] += c;
        acc.sum += Total{c} * v;
        acc.sum_squares += Total{c} * (v * v);
    }
}

}  // namespace rngscan::portable
