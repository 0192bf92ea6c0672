#include "scan/kernels/byte_histogram.h"

#include <immintrin.h>

#include <cstring>

#include "scan/accumulators.h"

namespace rngscan {

namespace {

constexpr int HISTOGRAM_TABLES = 8;           // one per byte position within a 64-bit word
constexpr int HISTOGRAM_TABLE_ENTRIES = 264;  // 256 indexed; 8 spare keep tables 2112 bytes apart
constexpr std::uint64_t HISTOGRAM_BLOCK_SIZE = 64;   // eight words, four pairs
constexpr std::uint64_t HISTOGRAM_BLOCK_LIMIT = 68;  // blocks leave a tail of 4 to 67 bytes
constexpr std::uint64_t HISTOGRAM_PREFETCH_DISTANCE = 512;

constexpr int MERGE_LANES = 4;  // 64-bit counters per 256-bit vector

struct SubHistogramBank {
    std::uint64_t tables[HISTOGRAM_TABLES][HISTOGRAM_TABLE_ENTRIES];
};

// Private to this kernel; cleared on entry and merged on exit, so nothing in it
// outlives a call.
alignas(64) SubHistogramBank bank;

using Table = std::uint64_t[HISTOGRAM_TABLE_ENTRIES];

inline std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Byte k of a little-endian word goes to table k.
inline void add_word(Table* tables, std::uint64_t w, std::uint64_t step) {
#pragma GCC unroll 8
    for (unsigned k = 0; k < HISTOGRAM_TABLES; ++k) {
        tables[k][_bextr_u64(w, 8 * k, 8)] += step;
    }
}

inline void add_pair(Table* tables, std::uint64_t wa, std::uint64_t wb, int one_value_table) {
    if (wa != wb) {
        add_word(tables, wa, 1);
        add_word(tables, wb, 1);
    } else if (((wa << 8) ^ wa) > 0xFF) {
        add_word(tables, wa, 2);
    } else {
        // All sixteen bytes hold the value of byte 0.
        tables[one_value_table][wa & 0xFF] += 16;
    }
}

}  // namespace

// Counts byte values into eight tables, one per byte position of a 64-bit word,
// so that runs of equal bytes hit different counters instead of waiting on the
// same one. Bytes are cut out of unaligned word loads by bit-field extraction.
// Pairs of equal words are counted once at double weight, and pairs of
// one-value words with a single +16; those halves go to tables 0 and 1 so that
// a long run of one value spreads over two counters. The bank is merged into
// accumulators.counts with four-lane vector adds.
void count_byte_histogram(const std::uint8_t* data, std::uint64_t length) {
    std::memset(&bank, 0, sizeof bank);
    Table* tables = bank.tables;

    const std::uint8_t* p = data;
    std::uint64_t remaining = length;
    while (remaining >= HISTOGRAM_BLOCK_LIMIT) {
        add_pair(tables, load_word(p), load_word(p + 8), 0);
        add_pair(tables, load_word(p + 16), load_word(p + 24), 0);
        add_pair(tables, load_word(p + 32), load_word(p + 40), 1);
        add_pair(tables, load_word(p + 48), load_word(p + 56), 1);
        // The prefetch address may lie past the buffer: a hint never faults, and
        // forming it as an integer keeps the pointer arithmetic in bounds.
        const std::uintptr_t ahead =
            reinterpret_cast<std::uintptr_t>(p) + HISTOGRAM_PREFETCH_DISTANCE;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        p += HISTOGRAM_BLOCK_SIZE;
        remaining -= HISTOGRAM_BLOCK_SIZE;
    }
    for (; remaining > 0; --remaining) {
        tables[0][*p++] += 1;
    }

    std::uint64_t* counts = accumulators.counts.data();
    for (int v = 0; v < 256; v += MERGE_LANES) {
        auto* out = reinterpret_cast<__m256i*>(counts + v);
        __m256i sum = _mm256_loadu_si256(out);
#pragma GCC unroll 8
        for (int t = 0; t < HISTOGRAM_TABLES; ++t) {
            sum = _mm256_add_epi64(
                sum, _mm256_load_si256(reinterpret_cast<const __m256i*>(&tables[t][v])));
        }
        _mm256_storeu_si256(out, sum);
    }
}

}  // namespace rngscan
