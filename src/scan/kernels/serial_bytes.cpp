#include "scan/kernels/serial_bytes.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "scan/accumulators.h"

namespace rngscan {

namespace {

constexpr std::uint64_t BLOCK_BYTES = 32;
constexpr std::uint64_t STEP_BYTES = 8;

// Local copies of the four fields; p is the sample before the next byte.
struct SerialSums {
    double sum;
    double sum_squares;
    double sum_products;
    double p;
};

SerialSums load_sums() {
    const Accumulators& acc = accumulators;
    return {acc.sum, acc.sum_squares, acc.sum_products, acc.last_sample};
}

void store_sums(const SerialSums& s) {
    Accumulators& acc = accumulators;
    acc.sum = s.sum;
    acc.sum_squares = s.sum_squares;
    acc.sum_products = s.sum_products;
    acc.last_sample = s.p;
}

// Eight neighbours in scalar arithmetic, grouped like one lane of a block:
// four multiplications give the eight products p*y0, y0*y1, ..., y6*y7.
void add_step(const std::uint8_t* d, SerialSums& s) {
    const double y0 = d[0], y1 = d[1], y2 = d[2], y3 = d[3];
    const double y4 = d[4], y5 = d[5], y6 = d[6], y7 = d[7];
    s.sum += y0 + y1 + y2 + y3 + y4 + y5 + y6 + y7;
    s.sum_squares = std::fma(y0, y0, s.sum_squares);
    s.sum_squares = std::fma(y1, y1, s.sum_squares);
    s.sum_squares = std::fma(y2, y2, s.sum_squares);
    s.sum_squares = std::fma(y3, y3, s.sum_squares);
    s.sum_squares = std::fma(y4, y4, s.sum_squares);
    s.sum_squares = std::fma(y5, y5, s.sum_squares);
    s.sum_squares = std::fma(y6, y6, s.sum_squares);
    s.sum_squares = std::fma(y7, y7, s.sum_squares);
    s.sum_products = std::fma(y0, s.p + y1, s.sum_products);
    s.sum_products = std::fma(y2, y1 + y3, s.sum_products);
    s.sum_products = std::fma(y4, y3 + y5, s.sum_products);
    s.sum_products = std::fma(y6, y5 + y7, s.sum_products);
    s.p = y7;
}

void add_single_bytes(const std::uint8_t* d, std::uint64_t n, SerialSums& s) {
    for (std::uint64_t i = 0; i < n; ++i) {
        const double x = d[i];
        s.sum += x;
        s.sum_squares = std::fma(x, x, s.sum_squares);
        s.sum_products = std::fma(s.p, x, s.sum_products);
        s.p = x;
    }
}

// (lane 0 + lane 2) + (lane 1 + lane 3)
double reduce_lanes(__m256d v) {
    const __m128d pairs = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

// Byte k of each 8-byte lane of v, as four doubles. The byte lands in the low
// bits of a double whose exponent makes it 2^52 + byte exactly; subtracting
// 2^52 leaves the byte itself.
template <int K>
__m256d lane_byte(__m256i v) {
    constexpr char Z = -128;  // pshufb: zero this byte
    const __m256i pick = _mm256_setr_epi8(K, Z, Z, Z, Z, Z, Z, Z, K + 8, Z, Z, Z, Z, Z, Z, Z,  //
                                          K, Z, Z, Z, Z, Z, Z, Z, K + 8, Z, Z, Z, Z, Z, Z, Z);
    const __m256i two52_bits = _mm256_set1_epi64x(0x4330000000000000);
    const __m256d two52 = _mm256_set1_pd(0x1p52);
    const __m256i bits = _mm256_or_si256(_mm256_shuffle_epi8(v, pick), two52_bits);
    return _mm256_sub_pd(_mm256_castsi256_pd(bits), two52);
}

// Exact doubles from bytes: a byte placed in the low bits of a double whose
// exponent makes it 2^52 + byte, minus 2^52, is the byte itself.
constexpr std::int64_t TWO52_BITS = 0x4330000000000000;

// Bytes p[0..3] as four doubles.
inline __m256d four_bytes(const std::uint8_t* p) {
    std::int32_t word;
    std::memcpy(&word, p, sizeof word);
    const __m256i lanes = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(word));
    const __m256i bits = _mm256_or_si256(lanes, _mm256_set1_epi64x(TWO52_BITS));
    return _mm256_sub_pd(_mm256_castsi256_pd(bits), _mm256_set1_pd(0x1p52));
}

// The 16 bytes that end with the step at d (so d - 8 to d + 7, all inside the
// buffer from the second step on), in both halves, with window bytes 2 and 3
// replaced by the top two bytes of 2^52 for window_lanes to pick up.
inline __m256i step_window(const std::uint8_t* d) {
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d - 8)));
    const __m256i exponent = _mm256_set1_epi32(static_cast<std::int32_t>(TWO52_BITS >> 32));
    return _mm256_blend_epi32(bytes, exponent, 0b00010001);
}

// Where the step's byte 0 lies in its window.
constexpr int STEP_START = 8;

// Window bytes K to K + 3 as four doubles: one in-lane shuffle builds
// 2^52 + byte in each lane (both halves hold the whole window), one
// subtraction leaves the byte.
template <int K>
__m256d window_lanes(__m256i window) {
    constexpr char Z = -128;        // pshufb: zero this byte
    constexpr char E0 = 2, E1 = 3;  // the exponent bytes of 2^52 in the window
    // clang-format off
    const __m256i pick = _mm256_setr_epi8(K,     Z, Z, Z, Z, Z, E0, E1,
                                          K + 1, Z, Z, Z, Z, Z, E0, E1,
                                          K + 2, Z, Z, Z, Z, Z, E0, E1,
                                          K + 3, Z, Z, Z, Z, Z, E0, E1);
    // clang-format on
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_shuffle_epi8(window, pick)),
                         _mm256_set1_pd(0x1p52));
}

// One step's samples x and their previous samples p, per group.
struct StepLanes {
    __m256d xa, xb, pa, pb;
};

// The lanes of the step at d, from its window.
inline StepLanes window_step(const std::uint8_t* d) {
    const __m256i window = step_window(d);
    return {window_lanes<STEP_START>(window), window_lanes<STEP_START + 4>(window),
            window_lanes<STEP_START - 1>(window), window_lanes<STEP_START + 3>(window)};
}

// The six accumulators of the stream layout: three per group, lane 0 of group
// A seeded with the stored totals.
struct StreamSums {
    __m256d sum_a, squares_a, products_a;
    __m256d sum_b, squares_b, products_b;

    explicit StreamSums(const SerialSums& s)
        : sum_a(_mm256_setr_pd(s.sum, 0.0, 0.0, 0.0)),
          squares_a(_mm256_setr_pd(s.sum_squares, 0.0, 0.0, 0.0)),
          products_a(_mm256_setr_pd(s.sum_products, 0.0, 0.0, 0.0)),
          sum_b(_mm256_setzero_pd()),
          squares_b(_mm256_setzero_pd()),
          products_b(_mm256_setzero_pd()) {}

    [[gnu::always_inline]] void add(const StepLanes& step) {
        sum_a = _mm256_add_pd(sum_a, step.xa);
        sum_b = _mm256_add_pd(sum_b, step.xb);
        squares_a = _mm256_fmadd_pd(step.xa, step.xa, squares_a);
        squares_b = _mm256_fmadd_pd(step.xb, step.xb, squares_b);
        products_a = _mm256_fmadd_pd(step.pa, step.xa, products_a);
        products_b = _mm256_fmadd_pd(step.pb, step.xb, products_b);
    }

    // Group B into group A lane by lane, then each reduced to one number.
    void store(SerialSums& s) const {
        s.sum = reduce_lanes(_mm256_add_pd(sum_a, sum_b));
        s.sum_squares = reduce_lanes(_mm256_add_pd(squares_a, squares_b));
        s.sum_products = reduce_lanes(_mm256_add_pd(products_a, products_b));
    }
};

// One 32-byte block into the three 4-lane accumulators. `carried` holds in
// lane 0 the byte before the block; returns the block's byte-7 vector shifted
// up one lane, which is what each lane of the next block needs there. Inlined
// so the accumulators stay in registers.
[[gnu::always_inline]] inline __m256d add_block(const std::uint8_t* d, __m256d carried,
                                                __m256d& sum, __m256d& squares, __m256d& products) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256d x0 = lane_byte<0>(v), x1 = lane_byte<1>(v);
    const __m256d x2 = lane_byte<2>(v), x3 = lane_byte<3>(v);
    const __m256d x4 = lane_byte<4>(v), x5 = lane_byte<5>(v);
    const __m256d x6 = lane_byte<6>(v), x7 = lane_byte<7>(v);
    // Byte 7 of lane j-1 precedes lane j; lane 0 takes the carried byte.
    const __m256d rotated = _mm256_permute4x64_pd(x7, _MM_SHUFFLE(2, 1, 0, 3));
    const __m256d p = _mm256_blend_pd(rotated, carried, 0b0001);

    __m256d block_sum = _mm256_add_pd(x0, x1);
    block_sum = _mm256_add_pd(block_sum, x2);
    block_sum = _mm256_add_pd(block_sum, x3);
    block_sum = _mm256_add_pd(block_sum, x4);
    block_sum = _mm256_add_pd(block_sum, x5);
    block_sum = _mm256_add_pd(block_sum, x6);
    block_sum = _mm256_add_pd(block_sum, x7);
    sum = _mm256_add_pd(sum, block_sum);

    squares = _mm256_fmadd_pd(x0, x0, squares);
    squares = _mm256_fmadd_pd(x1, x1, squares);
    squares = _mm256_fmadd_pd(x2, x2, squares);
    squares = _mm256_fmadd_pd(x3, x3, squares);
    squares = _mm256_fmadd_pd(x4, x4, squares);
    squares = _mm256_fmadd_pd(x5, x5, squares);
    squares = _mm256_fmadd_pd(x6, x6, squares);
    squares = _mm256_fmadd_pd(x7, x7, squares);

    products = _mm256_fmadd_pd(x0, _mm256_add_pd(p, x1), products);
    products = _mm256_fmadd_pd(x2, _mm256_add_pd(x1, x3), products);
    products = _mm256_fmadd_pd(x4, _mm256_add_pd(x3, x5), products);
    products = _mm256_fmadd_pd(x6, _mm256_add_pd(x5, x7), products);
    return rotated;
}

// The 32-byte blocks of the block layout; returns the first byte after them.
// The eight squares of a block are a chain of eight dependent fmas, twice as
// long as the products' chain, so with `Paired` the squares of odd blocks go
// to a second accumulator, added to the first lane by lane before the
// reduction; that halves the time per block. Callers pair only while every
// partial sum is sure to stay a whole number below 2^53, where both orders
// give identical sums.
template <bool Paired>
const std::uint8_t* add_blocks(const std::uint8_t* d, std::uint64_t blocks, SerialSums& s) {
    __m256d sum = _mm256_setr_pd(s.sum, 0.0, 0.0, 0.0);
    __m256d squares = _mm256_setr_pd(s.sum_squares, 0.0, 0.0, 0.0);
    __m256d products = _mm256_setr_pd(s.sum_products, 0.0, 0.0, 0.0);
    // Lane 0 holds byte 31 of the previous block (the entering sample at first).
    __m256d carried = _mm256_set1_pd(s.p);
    std::uint64_t b = 0;
    if constexpr (Paired) {
        __m256d odd_squares = _mm256_setzero_pd();
        for (; b + 2 <= blocks; b += 2, d += 2 * BLOCK_BYTES) {
            carried = add_block(d, carried, sum, squares, products);
            carried = add_block(d + BLOCK_BYTES, carried, sum, odd_squares, products);
        }
        squares = _mm256_add_pd(squares, odd_squares);
    }
    for (; b < blocks; ++b, d += BLOCK_BYTES) {
        carried = add_block(d, carried, sum, squares, products);
    }
    s.sum = reduce_lanes(sum);
    s.sum_squares = reduce_lanes(squares);
    s.sum_products = reduce_lanes(products);
    s.p = _mm256_cvtsd_f64(carried);
    return d;
}

// True when no partial sum of this call can leave the whole numbers below
// 2^53: every term is at most 255 * 255, so the entering totals need that much
// headroom per byte (the entering sample being a byte value, as always).
bool stays_exact(const SerialSums& s, std::uint64_t length) {
    constexpr std::uint64_t EXACT_LIMIT = std::uint64_t{1} << 53;
    constexpr std::uint64_t LARGEST_TERM = 255 * 255;
    if (length > EXACT_LIMIT / LARGEST_TERM) {
        return false;
    }
    const double headroom = static_cast<double>(EXACT_LIMIT - LARGEST_TERM * length);
    return std::fabs(s.sum) <= headroom && std::fabs(s.sum_squares) <= headroom &&
           std::fabs(s.sum_products) <= headroom;
}

}  // namespace

// Block layout for mapped buffers. Each 32-byte block is four lanes of eight
// consecutive bytes, regrouped so that vector k holds byte k of every lane;
// the eight-neighbour grouping x0*(p+x1) + x2*(x1+x3) + x4*(x3+x5) + x6*(x5+x7)
// then needs four fmas for the 32 products. The 8-byte steps and single bytes
// after the blocks follow the same grouping. Every term is a whole number, so
// the sums are exact below 2^53 whatever the lane split; the fixed order of a
// single accumulator set decides the rounding beyond it, and takes over from
// the faster paired sets wherever this call could get there.
void scan_serial_bytes(const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    SerialSums s = load_sums();
    const std::uint64_t blocks = length / BLOCK_BYTES;
    const std::uint8_t* d = data;
    if (blocks > 0) {
        d = stays_exact(s, length) ? add_blocks<true>(d, blocks, s)
                                   : add_blocks<false>(d, blocks, s);
    }
    const std::uint64_t steps = (length % BLOCK_BYTES) / STEP_BYTES;
    for (std::uint64_t i = 0; i < steps; ++i, d += STEP_BYTES) {
        add_step(d, s);
    }
    add_single_bytes(d, length % STEP_BYTES, s);
    store_sums(s);
}

// Stream layout for stream blocks of up to 1024 bytes. Each 8-byte step is two
// groups of four lanes, one byte per lane (A: bytes 0-3, B: bytes 4-7), each
// with its own three accumulators, so every square and every product is one
// fma and no regrouping is needed. The six fma and add chains set the pace
// (one fma latency per step), so the bytes reach them as cheaply as possible:
// from the second step on, one 16-byte window ending with the step is shuffled
// straight into the four vectors x_A, x_B and their previous samples, with no
// lane-crossing permutes. Exact below 2^53 like the block layout.
void scan_serial_bytes_stream(const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    SerialSums s = load_sums();
    const std::uint64_t steps = length / STEP_BYTES;
    const std::uint8_t* d = data;
    if (steps > 0) {
        StreamSums sums(s);
        // The first step's previous samples start with the entering sample,
        // which is not in the buffer.
        StepLanes step;
        step.xa = four_bytes(d);
        step.xb = four_bytes(d + 4);
        step.pb = four_bytes(d + 3);
        const __m256d rotated = _mm256_permute4x64_pd(step.xa, _MM_SHUFFLE(2, 1, 0, 3));
        step.pa = _mm256_blend_pd(rotated, _mm256_set1_pd(s.p), 0b0001);
        // Each step's lanes are taken from its window while the step before
        // is added, so the accumulator chains never wait for a conversion.
        for (std::uint64_t i = 1; i < steps; ++i) {
            d += STEP_BYTES;
            const StepLanes next = window_step(d);
            sums.add(step);
            step = next;
        }
        sums.add(step);
        d += STEP_BYTES;
        sums.store(s);
        s.p = d[-1];
    }
    add_single_bytes(d, length % STEP_BYTES, s);
    store_sums(s);
}

}  // namespace rngscan
