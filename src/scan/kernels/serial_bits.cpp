#include "scan/kernels/serial_bits.h"

#include <immintrin.h>

#include <array>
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

inline __m256d lane0(double x) {
    return _mm256_set_pd(0.0, 0.0, 0.0, x);
}

// Bits become doubles through mask bytes: a byte shuffle copies each group
// byte to one position per bit, a single-bit mask per position and a byte
// compare turn that into 0xFF (bit set) or 0x00, and one more shuffle per
// bit vector moves the mask byte of each lane into bytes 6 and 7, the only
// non-zero bytes of 1.0, so that an AND with 1.0 leaves 1.0 or 0.0. Vector
// shifts issue once per cycle where byte shuffles and logic issue several,
// which makes this the cheaper way to take 64 bits apart.
struct MaskLayout {
    std::uint8_t spread[32];  // group byte copied to each position
    std::uint8_t bit[32];     // the single bit each position tests
};

using ByteVector = std::array<std::uint8_t, 32>;

// Selector that puts mask byte `even` (lanes 0 and 2) or `odd` (lanes 1 and 3)
// of its 128-bit half into bytes 6 and 7 of the lane and clears the rest.
constexpr ByteVector lane_selector(int even, int odd) {
    ByteVector v{};
    for (int lane = 0; lane < 4; ++lane) {
        const int source = lane % 2 == 0 ? even : odd;
        for (int b = 0; b < 8; ++b) {
            v[8 * lane + b] = b >= 6 ? static_cast<std::uint8_t>(source) : 0x80;
        }
    }
    return v;
}

// Pair layout: each 128-bit half serves two lanes, that is four bytes of the
// group (0-3 low, 4-7 high); position 4i + b of a half tests bit b (low
// nibble mask) or bit 4 + b (high nibble mask) of byte i of that half.
constexpr MaskLayout pair_masks(int first_bit) {
    MaskLayout m{};
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 4; ++i) {
            for (int b = 0; b < 4; ++b) {
                m.spread[16 * half + 4 * i + b] = static_cast<std::uint8_t>(4 * half + i);
                m.bit[16 * half + 4 * i + b] = static_cast<std::uint8_t>(1u << (first_bit + b));
            }
        }
    }
    return m;
}

// Byte layout: each half serves two lanes, that is two bytes of the group;
// position 8i + b of a half tests bit b of byte i of that half.
constexpr MaskLayout byte_masks() {
    MaskLayout m{};
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 2; ++i) {
            for (int b = 0; b < 8; ++b) {
                m.spread[16 * half + 8 * i + b] = static_cast<std::uint8_t>(2 * half + i);
                m.bit[16 * half + 8 * i + b] = static_cast<std::uint8_t>(1u << b);
            }
        }
    }
    return m;
}

// Pair layout selectors: lane j's first byte is byte 0 (even lanes) or 2
// (odd lanes) of its half, its second byte 1 or 3.
template <int Bit, bool Second>
constexpr ByteVector PAIR_SELECTOR = lane_selector(4 * (Second ? 1 : 0) + Bit % 4,
                                                   4 * (Second ? 3 : 2) + Bit % 4);

// Byte layout selectors: lane i's byte is byte 0 (even lanes) or 1 (odd
// lanes) of its half.
template <int Bit>
constexpr ByteVector BYTE_SELECTOR = lane_selector(Bit, 8 + Bit);

alignas(32) constexpr MaskLayout PAIR_LOW_NIBBLE_MASKS = pair_masks(0);
alignas(32) constexpr MaskLayout PAIR_HIGH_NIBBLE_MASKS = pair_masks(4);
alignas(32) constexpr MaskLayout BYTE_MASKS = byte_masks();

inline __m256i load32(const std::uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

inline __m256i mask_bytes(__m256i group, const MaskLayout& layout) {
    const __m256i bit = load32(layout.bit);
    return _mm256_cmpeq_epi8(
        _mm256_and_si256(_mm256_shuffle_epi8(group, load32(layout.spread)), bit), bit);
}

inline __m256d select_bit(__m256i masks, const ByteVector& selector) {
    return _mm256_and_pd(_mm256_castsi256_pd(_mm256_shuffle_epi8(masks, load32(selector.data()))),
                         _mm256_set1_pd(1.0));
}

// Lane i's sample before its bit 0 is lane i-1's last bit; lane 0's comes
// from the previous group, held in lane 0 of `carry`.
inline __m256d previous_samples(__m256d last_bits, __m256d& carry) {
    const __m256d rotated = _mm256_permute4x64_pd(last_bits, _MM_SHUFFLE(2, 1, 0, 3));
    const __m256d p = _mm256_blend_pd(rotated, carry, 0x1);
    carry = rotated;
    return p;
}

// One byte per lane: its bits, squares and products, as partial sums kept
// apart from the accumulators so that only one addition per group sits on
// the chain from one group to the next.
struct ByteTerms {
    __m256d bits;
    __m256d squares;
    __m256d products;
};

// Squares in fused multiply-add chains of four; products in the grouped form
// b0*(p + b1) + b2*(b1 + b3) + b4*(b3 + b5) + b6*(b5 + b7), one chain.
inline ByteTerms byte_terms(__m256d p, __m256d b0, __m256d b1, __m256d b2, __m256d b3, __m256d b4,
                            __m256d b5, __m256d b6, __m256d b7) {
    ByteTerms t;
    t.bits = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(b0, b1), _mm256_add_pd(b2, b3)),
                           _mm256_add_pd(_mm256_add_pd(b4, b5), _mm256_add_pd(b6, b7)));
    const __m256d low = _mm256_fmadd_pd(
        b3, b3, _mm256_fmadd_pd(b2, b2, _mm256_fmadd_pd(b1, b1, _mm256_mul_pd(b0, b0))));
    const __m256d high = _mm256_fmadd_pd(
        b7, b7, _mm256_fmadd_pd(b6, b6, _mm256_fmadd_pd(b5, b5, _mm256_mul_pd(b4, b4))));
    t.squares = _mm256_add_pd(low, high);
    __m256d products = _mm256_mul_pd(b0, _mm256_add_pd(p, b1));
    products = _mm256_fmadd_pd(b2, _mm256_add_pd(b1, b3), products);
    products = _mm256_fmadd_pd(b4, _mm256_add_pd(b3, b5), products);
    t.products = _mm256_fmadd_pd(b6, _mm256_add_pd(b5, b7), products);
    return t;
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
        __m256d sum = lane0(s.sum);
        __m256d squares = lane0(s.sum_squares);
        __m256d products = lane0(s.sum_products);
        __m256d carry = lane0(s.p);
        for (std::uint64_t g = 0; g < groups; ++g) {
            std::uint64_t word;
            std::memcpy(&word, data + g * PAIR_GROUP_BYTES, sizeof word);
            const __m256i group = _mm256_set1_epi64x(static_cast<long long>(word));
            const __m256i low = mask_bytes(group, PAIR_LOW_NIBBLE_MASKS);
            const __m256i high = mask_bytes(group, PAIR_HIGH_NIBBLE_MASKS);
            const __m256d s7 = select_bit(high, PAIR_SELECTOR<7, true>);
            const __m256d p = previous_samples(s7, carry);
            const __m256d f7 = select_bit(high, PAIR_SELECTOR<7, false>);
            const ByteTerms first = byte_terms(
                p, select_bit(low, PAIR_SELECTOR<0, false>),
                select_bit(low, PAIR_SELECTOR<1, false>), select_bit(low, PAIR_SELECTOR<2, false>),
                select_bit(low, PAIR_SELECTOR<3, false>), select_bit(high, PAIR_SELECTOR<4, false>),
                select_bit(high, PAIR_SELECTOR<5, false>),
                select_bit(high, PAIR_SELECTOR<6, false>), f7);
            const ByteTerms second = byte_terms(
                f7, select_bit(low, PAIR_SELECTOR<0, true>),
                select_bit(low, PAIR_SELECTOR<1, true>), select_bit(low, PAIR_SELECTOR<2, true>),
                select_bit(low, PAIR_SELECTOR<3, true>), select_bit(high, PAIR_SELECTOR<4, true>),
                select_bit(high, PAIR_SELECTOR<5, true>), select_bit(high, PAIR_SELECTOR<6, true>),
                s7);
            sum = _mm256_add_pd(sum, _mm256_add_pd(first.bits, second.bits));
            squares = _mm256_add_pd(squares, _mm256_add_pd(first.squares, second.squares));
            products = _mm256_add_pd(products, _mm256_add_pd(first.products, second.products));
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
            const __m256i masks = mask_bytes(_mm256_set1_epi32(static_cast<int>(word)), BYTE_MASKS);
            const __m256d b7 = select_bit(masks, BYTE_SELECTOR<7>);
            const ByteTerms t = byte_terms(
                previous_samples(b7, carry), select_bit(masks, BYTE_SELECTOR<0>),
                select_bit(masks, BYTE_SELECTOR<1>), select_bit(masks, BYTE_SELECTOR<2>),
                select_bit(masks, BYTE_SELECTOR<3>), select_bit(masks, BYTE_SELECTOR<4>),
                select_bit(masks, BYTE_SELECTOR<5>), select_bit(masks, BYTE_SELECTOR<6>), b7);
            sum = _mm256_add_pd(sum, t.bits);
            squares = _mm256_add_pd(squares, t.squares);
            products = _mm256_add_pd(products, t.products);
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
