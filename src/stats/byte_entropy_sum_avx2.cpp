#include <immintrin.h>

#include <cmath>

#include "stats/byte_entropy_sum.h"
#include "stats/statistics_steps.h"

namespace rngscan::avx2 {

// portable::byte_entropy_sum's step written out rather than through
// add_entropy_term: an inline function this unit compiled out of line could
// be kept by the linker for baseline callers too.
double byte_entropy_sum(const double* log10_of_inverse_share, const std::uint64_t* counts,
                        const double* shares) {
    double h = 0.0;
    for (int v = 0; v < 256; ++v) {
        h = std::fma(log10_of_inverse_share[counts[v]], shares[v] * statistics_steps::LOG2_OF_10,
                     h);
    }
    return h;
}

namespace {

// Rows r[k] = input k's values v..v+3 become columns: r[j] = value v+j of inputs 0..3.
inline void transpose(__m256d (&r)[4]) {
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);  // a0 b0 a2 b2
    const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);  // a1 b1 a3 b3
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);  // c0 d0 c2 d2
    const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);  // c1 d1 c3 d3
    r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

}  // namespace

// Lane k is byte_entropy_sum of input k: the same fused step on the same
// operands in the same order, four of them per instruction. Four values of
// each input are loaded at a time and turned so that a vector holds one value
// of every input.
void four_byte_entropy_sums(const double* log10_of_inverse_share,
                            const std::uint64_t* const* counts, const double* const* shares,
                            double* sums) {
    const __m256d log2_of_10 = _mm256_set1_pd(statistics_steps::LOG2_OF_10);
    __m256d h = _mm256_setzero_pd();
    for (int v = 0; v < 256; v += 4) {
        __m256d c[4];
        __m256d p[4];
        for (int k = 0; k < 4; ++k) {
            c[k] = _mm256_castsi256_pd(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts[k] + v)));
            p[k] = _mm256_loadu_pd(shares[k] + v);
        }
        transpose(c);
        transpose(p);
        for (int j = 0; j < 4; ++j) {
            const __m256d logs =
                _mm256_i64gather_pd(log10_of_inverse_share, _mm256_castpd_si256(c[j]), 8);
            h = _mm256_fmadd_pd(logs, _mm256_mul_pd(p[j], log2_of_10), h);
        }
    }
    _mm256_storeu_pd(sums, h);
}

}  // namespace rngscan::avx2
