#include "scan/kernels/serial_bits.h"

#include <immintrin.h>

#include <cstring>

#include "scan/accumulators.h"
#include "scan/kernels/one_bits.h"

namespace rngscan {

namespace {

constexpr std::uint64_t PAIR_GROUP_BYTES = 8;
constexpr std::uint64_t BYTE_GROUP_BYTES = 4;

struct SerialSums {
    double sum;
    double sum_squares;
    double sum_products;
    double p;  // the sample before the next bit 0
};

inline double bit(unsigned value, int k) {
    return static_cast<double>((value >> k) & 1u);
}

// One byte by the per-byte rule, products in the grouped form.
inline void scalar_byte(SerialSums& s, unsigned x) {
    const double b0 = bit(x, 0), b1 = bit(x, 1), b2 = bit(x, 2), b3 = bit(x, 3);
    const double b4 = bit(x, 4), b5 = bit(x, 5), b6 = bit(x, 6), b7 = bit(x, 7);
    s.sum += ((b0 + b1) + (b2 + b3)) + ((b4 + b5) + (b6 + b7));
    s.sum_squares +=
        ((b0 * b0 + b1 * b1) + (b2 * b2 + b3 * b3)) + ((b4 * b4 + b5 * b5) + (b6 * b6 + b7 * b7));
    s.sum_products += (b0 * (s.p + b1) + b2 * (b1 + b3)) + (b4 * (b3 + b5) + b6 * (b5 + b7));
    s.p = b7;
}

// Two bytes as one sixteen-sample run, the product across them (f7 * s0) included.
inline void scalar_pair(SerialSums& s, unsigned first, unsigned second) {
    const double f0 = bit(first, 0), f1 = bit(first, 1), f2 = bit(first, 2), f3 = bit(first, 3);
    const double f4 = bit(first, 4), f5 = bit(first, 5), f6 = bit(first, 6), f7 = bit(first, 7);
    const double s0 = bit(second, 0), s1 = bit(second, 1), s2 = bit(second, 2);
    const double s3 = bit(second, 3), s4 = bit(second, 4), s5 = bit(second, 5);
    const double s6 = bit(second, 6), s7 = bit(second, 7);
    s.sum += (((f0 + f1) + (f2 + f3)) + ((f4 + f5) + (f6 + f7))) +
             (((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)));
    s.sum_squares +=
        (((f0 * f0 + f1 * f1) + (f2 * f2 + f3 * f3)) +
         ((f4 * f4 + f5 * f5) + (f6 * f6 + f7 * f7))) +
        (((s0 * s0 + s1 * s1) + (s2 * s2 + s3 * s3)) + ((s4 * s4 + s5 * s5) + (s6 * s6 + s7 * s7)));
    s.sum_products += ((f0 * (s.p + f1) + f2 * (f1 + f3)) + (f4 * (f3 + f5) + f6 * (f5 + f7))) +
                      ((s0 * (f7 + s1) + s2 * (s1 + s3)) + (s4 * (s3 + s5) + s6 * (s5 + s7)));
    s.p = s7;
}

// (lane 0 + lane 2) + (lane 1 + lane 3).
inline double reduce_lanes(__m256d v) {
    const __m128d halves = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(halves, _mm_unpackhi_pd(halves, halves)));
}

// Bit k of each 32-bit lane as a double 0.0 or 1.0.
template <int K>
inline __m256d bit_lanes(__m128i lanes) {
    return _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(lanes, K), _mm_set1_epi32(1)));
}

// Lane i's sample before its bit 0 is lane i-1's last bit; lane 0's comes
// from the previous group, held in lane 0 of `carry`.
inline __m256d previous_samples(__m256d last_bits, __m256d& carry) {
    const __m256d rotated = _mm256_permute4x64_pd(last_bits, _MM_SHUFFLE(2, 1, 0, 3));
    const __m256d p = _mm256_blend_pd(rotated, carry, 0x1);
    carry = rotated;
    return p;
}

inline __m256d lane0(double x) {
    return _mm256_set_pd(0.0, 0.0, 0.0, x);
}

// Sum of eight bit vectors.
inline __m256d add8(__m256d a0, __m256d a1, __m256d a2, __m256d a3, __m256d a4, __m256d a5,
                    __m256d a6, __m256d a7) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3)),
                         _mm256_add_pd(_mm256_add_pd(a4, a5), _mm256_add_pd(a6, a7)));
}

// Squares of four bit vectors, each added with a fused multiply-add.
inline __m256d squares4(__m256d a0, __m256d a1, __m256d a2, __m256d a3) {
    return _mm256_fmadd_pd(a3, a3,
                           _mm256_fmadd_pd(a2, a2, _mm256_fmadd_pd(a1, a1, _mm256_mul_pd(a0, a0))));
}

// b0*(p + b1) + b2*(b1 + b3) + b4*(b3 + b5) + b6*(b5 + b7), each product
// added with a fused multiply-add.
inline __m256d products8(__m256d p, __m256d b0, __m256d b1, __m256d b2, __m256d b3, __m256d b4,
                         __m256d b5, __m256d b6, __m256d b7) {
    __m256d t = _mm256_mul_pd(b0, _mm256_add_pd(p, b1));
    t = _mm256_fmadd_pd(b2, _mm256_add_pd(b1, b3), t);
    t = _mm256_fmadd_pd(b4, _mm256_add_pd(b3, b5), t);
    return _mm256_fmadd_pd(b6, _mm256_add_pd(b5, b7), t);
}

inline SerialSums load_sums() {
    return {accumulators.sum, accumulators.sum_squares, accumulators.sum_products,
            accumulators.last_sample};
}

inline void store_sums(const SerialSums& s) {
    accumulators.sum = s.sum;
    accumulators.sum_squares = s.sum_squares;
    accumulators.sum_products = s.sum_products;
    accumulators.last_sample = s.p;
}

}  // namespace

// Bit-sample sums for mapped buffers. Each 8-byte group is four pairs of
// bytes, one per double lane, so a lane runs sixteen consecutive samples and
// the only cross-lane link is the last bit of the lane before; the grouped
// product form needs four multiplications per byte instead of eight. The
// sums are whole numbers, exact below 2^53, so the lane split cannot change
// them.
void scan_serial_bits(const std::uint8_t* data, std::uint64_t length) {
    SerialSums s = load_sums();
    const std::uint64_t groups = length / PAIR_GROUP_BYTES;
    if (groups > 0) {
        const __m128i first_bytes =
            _mm_setr_epi8(0, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1);
        const __m128i second_bytes =
            _mm_setr_epi8(1, -1, -1, -1, 3, -1, -1, -1, 5, -1, -1, -1, 7, -1, -1, -1);
        __m256d sum = lane0(s.sum);
        __m256d squares = lane0(s.sum_squares);
        __m256d products = lane0(s.sum_products);
        __m256d carry = lane0(s.p);
        for (std::uint64_t g = 0; g < groups; ++g) {
            std::uint64_t word;
            std::memcpy(&word, data + g * PAIR_GROUP_BYTES, sizeof word);
            const __m128i group = _mm_cvtsi64_si128(static_cast<long long>(word));
            const __m128i first = _mm_shuffle_epi8(group, first_bytes);
            const __m128i second = _mm_shuffle_epi8(group, second_bytes);
            const __m256d f0 = bit_lanes<0>(first), f1 = bit_lanes<1>(first);
            const __m256d f2 = bit_lanes<2>(first), f3 = bit_lanes<3>(first);
            const __m256d f4 = bit_lanes<4>(first), f5 = bit_lanes<5>(first);
            const __m256d f6 = bit_lanes<6>(first), f7 = bit_lanes<7>(first);
            const __m256d s0 = bit_lanes<0>(second), s1 = bit_lanes<1>(second);
            const __m256d s2 = bit_lanes<2>(second), s3 = bit_lanes<3>(second);
            const __m256d s4 = bit_lanes<4>(second), s5 = bit_lanes<5>(second);
            const __m256d s6 = bit_lanes<6>(second), s7 = bit_lanes<7>(second);
            const __m256d p = previous_samples(s7, carry);

            sum = _mm256_add_pd(sum, _mm256_add_pd(add8(f0, f1, f2, f3, f4, f5, f6, f7),
                                                   add8(s0, s1, s2, s3, s4, s5, s6, s7)));
            squares = _mm256_add_pd(
                squares,
                _mm256_add_pd(_mm256_add_pd(squares4(f0, f1, f2, f3), squares4(f4, f5, f6, f7)),
                              _mm256_add_pd(squares4(s0, s1, s2, s3), squares4(s4, s5, s6, s7))));
            products = _mm256_add_pd(products,
                                     _mm256_add_pd(products8(p, f0, f1, f2, f3, f4, f5, f6, f7),
                                                   products8(f7, s0, s1, s2, s3, s4, s5, s6, s7)));
        }
        s.sum = reduce_lanes(sum);
        s.sum_squares = reduce_lanes(squares);
        s.sum_products = reduce_lanes(products);
        s.p = bit(data[groups * PAIR_GROUP_BYTES - 1], 7);
    }
    std::uint64_t i = groups * PAIR_GROUP_BYTES;
    for (; i + 2 <= length; i += 2) {
        scalar_pair(s, data[i], data[i + 1]);
    }
    if (i < length) {
        scalar_byte(s, data[i]);
    }
    store_sums(s);
}

// The same sums for stream blocks: one byte per lane in 4-byte groups, the
// last byte of the previous lane supplying each lane's first left neighbour.
void scan_serial_bits_stream(const std::uint8_t* data, std::uint64_t length) {
    SerialSums s = load_sums();
    const std::uint64_t groups = length / BYTE_GROUP_BYTES;  // none below 4 bytes
    if (groups > 0) {
        __m256d sum = lane0(s.sum);
        __m256d squares = lane0(s.sum_squares);
        __m256d products = lane0(s.sum_products);
        __m256d carry = lane0(s.p);
        for (std::uint64_t g = 0; g < groups; ++g) {
            std::uint32_t word;
            std::memcpy(&word, data + g * BYTE_GROUP_BYTES, sizeof word);
            const __m128i bytes = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(word)));
            const __m256d b0 = bit_lanes<0>(bytes), b1 = bit_lanes<1>(bytes);
            const __m256d b2 = bit_lanes<2>(bytes), b3 = bit_lanes<3>(bytes);
            const __m256d b4 = bit_lanes<4>(bytes), b5 = bit_lanes<5>(bytes);
            const __m256d b6 = bit_lanes<6>(bytes), b7 = bit_lanes<7>(bytes);
            const __m256d p = previous_samples(b7, carry);

            sum = _mm256_add_pd(sum, add8(b0, b1, b2, b3, b4, b5, b6, b7));
            squares = _mm256_add_pd(
                squares, _mm256_add_pd(squares4(b0, b1, b2, b3), squares4(b4, b5, b6, b7)));
            products = _mm256_add_pd(products, products8(p, b0, b1, b2, b3, b4, b5, b6, b7));
        }
        s.sum = reduce_lanes(sum);
        s.sum_squares = reduce_lanes(squares);
        s.sum_products = reduce_lanes(products);
        s.p = bit(data[groups * BYTE_GROUP_BYTES - 1], 7);
    }
    for (std::uint64_t i = groups * BYTE_GROUP_BYTES; i < length; ++i) {
        scalar_byte(s, data[i]);
    }
    store_sums(s);
}

void scan_bits(const std::uint8_t* data, std::uint64_t length) {
    count_one_bits(data, length);
    scan_serial_bits(data, length);
}

void scan_bits_stream(const std::uint8_t* data, std::uint64_t length) {
    count_one_bits(data, length);
    scan_serial_bits_stream(data, length);
}

}  // namespace rngscan
