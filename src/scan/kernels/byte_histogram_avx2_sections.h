// The AVX2 set's part of the histogram's block loop (byte_histogram_bank.h).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/accumulators.h"
#include "scan/kernels/byte_histogram_bank.h"

namespace rngscan::avx2::histogram_detail {

using namespace histogram_bank;

// Adds the bank's counts to acc.counts, and their share of sum and
// sum_squares.
void merge_section(Accumulators& acc, const SubCounterBank& bank);

// Supplies the AVX2 versions of the operations that histogram_bank::count_sections takes as a
// template argument; the members are static and hold no state, so the bank and the accumulators
// carry everything between calls.
struct Avx2Target {
    // The shift counts bits, not bytes: 0x1234 with shift 8 gives 0x12. The result stays below
    // VALUES, so it can index a table.
    static std::uint32_t byte_at(std::uint64_t w, unsigned shift) {
        return static_cast<std::uint32_t>(_bextr_u64(w, shift, 8));
    }

    // Whether all 128 bytes at p repeat the word w.
    static bool block_repeats(const std::uint8_t* p, std::uint64_t w) {
        const __m256i word = _mm256_set1_epi64x(static_cast<long long>(w));
        const auto* q = reinterpret_cast<const __m256i*>(p);
        const __m256i same01 =
            _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(q), word),
                             _mm256_cmpeq_epi64(_mm256_loadu_si256(q + 1), word));
        const __m256i same23 =
            _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(q + 2), word),
                             _mm256_cmpeq_epi64(_mm256_loadu_si256(q + 3), word));
        // A differing word zeroes its 64-bit lane and so eight mask bits; only four full matches
        // leave all 32 set, which is -1 as an int.
        return _mm256_movemask_epi8(_mm256_and_si256(same01, same23)) == -1;
    }

    static void clear(SubCounterBank& bank) {
        for (auto& table : bank.slots) {
            for (unsigned v = 0; v < VALUES; v += 8) {
                // The aligned store needs the bank's alignas(64); tables are 1024 bytes and each
                // step 32, so every address qualifies.
                _mm256_store_si256(reinterpret_cast<__m256i*>(&table[v]), _mm256_setzero_si256());
            }
        }
    }

    static void merge_section(Accumulators& acc, const SubCounterBank& bank) {
        // Unqualified, the name would find this member and recurse.
        histogram_detail::merge_section(acc, bank);
    }
};

// The companion is taken by reference, so the caller can read its totals afterwards.
template <typename Companion>
void count_sections(Accumulators& acc, const std::uint8_t* data, std::uint64_t length,
                    Companion& companion) {
    histogram_bank::count_sections<Avx2Target>(acc, data, length, companion);
}

}  // namespace rngscan::avx2::histogram_detail
