#include <immintrin.h>

#include <cstdint>

#include "stats/tabled_byte_counts.h"

namespace rngscan::avx2 {

namespace {

// 2^52: a count below it, put in the mantissa of 2^52 and less 2^52, is
// itself as a double, as the int64 conversion gives it.
constexpr std::int64_t TWO_TO_52_BITS = 0x4330000000000000;
constexpr double TWO_TO_52 = 4503599627370496.0;

std::uint64_t lane_total(__m256i x) {
    const __m128i pairs = _mm_add_epi64(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(pairs, 1));
}

}  // namespace

// portable::tabled_byte_counts four values a vector. Its eight chi-square
// partial sums are lanes 0..3 of `low` and 4..7 of `high`, and are combined
// in its order. The fused step is exact but for its one rounding, so it
// matches the portable form's separate steps wherever those are exact. A
// count not above the length fits in 32 bits (for the data sum) and 52 (for
// the conversion); any other is overfull, and its results are thrown away.
ByteCounts tabled_byte_counts(const std::uint64_t* counts, const ByteCountScales& scales,
                              double* shares) {
    const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
    // Unsigned count > samples as a signed comparison, both with the sign bit flipped.
    const __m256i limit =
        _mm256_xor_si256(_mm256_set1_epi64x(static_cast<std::int64_t>(scales.samples)), sign);
    const __m256i exponent = _mm256_set1_epi64x(TWO_TO_52_BITS);
    const __m256d two_to_52 = _mm256_set1_pd(TWO_TO_52);
    const __m256d share_of_one = _mm256_set1_pd(scales.share_of_one);
    const __m256d expected = _mm256_set1_pd(scales.expected);
    const __m256d inv_expected = _mm256_set1_pd(scales.inv_expected);
    const __m256i four = _mm256_set1_epi64x(4);

    __m256d chi_low = _mm256_setzero_pd();   // partial sums 0..3
    __m256d chi_high = _mm256_setzero_pd();  // partial sums 4..7
    __m256i index = _mm256_setr_epi64x(0, 1, 2, 3);
    __m256i data_sum = _mm256_setzero_si256();
    __m256i unseen = _mm256_setzero_si256();  // minus the values never seen, per lane
    __m256i overfull = _mm256_setzero_si256();
    // Four values into `chi`; the rest into the totals above.
    const auto four_values = [&](int i, __m256d& chi) {
        const __m256i count = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + i));
        overfull =
            _mm256_or_si256(overfull, _mm256_cmpgt_epi64(_mm256_xor_si256(count, sign), limit));
        unseen = _mm256_add_epi64(unseen, _mm256_cmpeq_epi64(count, _mm256_setzero_si256()));
        data_sum = _mm256_add_epi64(data_sum, _mm256_mul_epu32(count, index));
        index = _mm256_add_epi64(index, four);
        const __m256d c =
            _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(count, exponent)), two_to_52);
        _mm256_storeu_pd(shares + i, _mm256_mul_pd(share_of_one, c));
        const __m256d d = _mm256_sub_pd(c, expected);
        chi = _mm256_fmadd_pd(_mm256_mul_pd(d, d), inv_expected, chi);
    };
    for (int base = 0; base < 256; base += 8) {
        four_values(base, chi_low);
        four_values(base + 4, chi_high);
    }
    // (T0 + T2) + (T1 + T3) with Tj = Sj + S(j+4), as combine_partial_sums.
    alignas(32) double t[4];
    _mm256_store_pd(t, _mm256_add_pd(chi_low, chi_high));
    ByteCounts out{};
    out.chi_square = (t[0] + t[2]) + (t[1] + t[3]);
    out.data_sum = lane_total(data_sum);
    out.values_seen = 256 + static_cast<int>(static_cast<std::int64_t>(lane_total(unseen)));
    out.overfull = _mm256_testz_si256(overfull, overfull) == 0;
    return out;
}

}  // namespace rngscan::avx2
