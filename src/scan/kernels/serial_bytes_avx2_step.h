// The vector step of the byte serial products, shared by the serial kernel
// and the fused byte-mode kernel that runs it beside the histogram.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace rngscan::avx2::serial_step {

constexpr std::uint64_t VECTOR_BYTES = 32;
// A step at p forms the products of the pairs starting at each of the 32
// bytes p to p + 31, so it reads the 33 bytes p to p + 32.
constexpr std::uint64_t STEP_READ = VECTOR_BYTES + 1;
// A step's 32-bit lane holds two grouped terms b·(a + c), each at most
// 255 · 510.
constexpr std::uint64_t STEP_LANE_GAIN = 2 * 255 * (255 + 255);

inline __m256i load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// x holds bytes p to p + 31 and y bytes p + 1 to p + 32. In 16-bit lane k the
// odd byte b = p[2k+1] meets both neighbours a = p[2k] and c = p[2k+2], so
// one multiply-add of b with a + c gives the products a·b and b·c, and sums
// two lanes: the 32 products of pairs starting at p to p + 31 in 8 lanes.
inline __m256i pair_products(__m256i x, __m256i y, __m256i even_bytes) {
    const __m256i middle = _mm256_srli_epi16(x, 8);
    const __m256i before = _mm256_and_si256(x, even_bytes);
    const __m256i after = _mm256_srli_epi16(y, 8);
    return _mm256_madd_epi16(middle, _mm256_add_epi16(before, after));
}

// The step at p; even_bytes is _mm256_set1_epi16(0x00FF).
inline __m256i step_at(const std::uint8_t* p, __m256i even_bytes) {
    return pair_products(load(p), load(p + 1), even_bytes);
}

// The eight unsigned 32-bit lane sums added up without wrapping.
inline std::uint64_t lane_total(__m256i sums) {
    const __m256i low = _mm256_and_si256(sums, _mm256_set1_epi64x(0xFFFFFFFF));
    const __m256i wide = _mm256_add_epi64(low, _mm256_srli_epi64(sums, 32));
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
}

}  // namespace rngscan::avx2::serial_step
