#include "scan/kernels/serial_bytes.h"

#include <immintrin.h>

#include <algorithm>
#include <array>

#include "scan/kernels/serial_bytes_avx2_step.h"

namespace rngscan::avx2 {
namespace {

using serial_step::lane_total;
using serial_step::load;
using serial_step::pair_products;
using serial_step::STEP_LANE_GAIN;
using serial_step::STEP_READ;
using serial_step::VECTOR_BYTES;

constexpr std::uint64_t UNROLL = 4;
constexpr std::uint64_t ITERATION_BYTES = UNROLL * VECTOR_BYTES;

// An iteration adds two steps to each of its two lane sums.
constexpr std::uint64_t ITERATION_LANE_GAIN = 2 * STEP_LANE_GAIN;
// The 32-bit lane sums are widened and added into the total after this many
// iterations (512 KiB), well before the largest products could wrap them.
constexpr std::uint64_t FOLD_ITERATIONS = 4096;
static_assert(FOLD_ITERATIONS * ITERATION_LANE_GAIN <= 0xFFFFFFFFu);

// 32 zero bytes, then 32 0xFF bytes: loading at KEEP_FROM + 32 - k gives a
// mask that drops bytes 0 to k - 1 of a vector.
constexpr std::array<std::uint8_t, 2 * VECTOR_BYTES> KEEP_FROM = [] {
    std::array<std::uint8_t, 2 * VECTOR_BYTES> table{};
    for (std::uint64_t i = VECTOR_BYTES; i < table.size(); ++i) {
        table[i] = 0xFF;
    }
    return table;
}();

}  // namespace

// Sum of the products of neighbouring bytes, in exact integers: each step
// widens bytes to 16 bits and lets one multiply-add form the 32 products of
// the pairs starting in a vector (grouped as b·(a + c) around every odd
// byte). The 32-bit lane sums go into the 128-bit total on a fixed schedule,
// so no call length can wrap them. The pairs that a last whole step cannot
// take come from one more step ending at the buffer's end, with the pairs
// counted before masked off; short buffers go byte by byte.
Total serial_products_from(const std::uint8_t* data, std::uint64_t length, std::uint64_t next) {
    Total products = 0;
    if (length < STEP_READ) {
        for (std::uint64_t i = next + 1; i < length; ++i) {
            products += std::uint32_t{data[i - 1]} * data[i];
        }
        return products;
    }
    const __m256i even_bytes = _mm256_set1_epi16(0x00FF);
    const __m256i zero = _mm256_setzero_si256();
    const auto step = [&](std::uint64_t at) { return serial_step::step_at(data + at, even_bytes); };
    while (next + ITERATION_BYTES < length) {
        const std::uint64_t iterations =
            std::min(FOLD_ITERATIONS, (length - 1 - next) / ITERATION_BYTES);
        __m256i sums_a = zero;
        __m256i sums_b = zero;
        for (std::uint64_t i = 0; i < iterations; ++i, next += ITERATION_BYTES) {
            sums_a = _mm256_add_epi32(sums_a, _mm256_add_epi32(step(next), step(next + 32)));
            sums_b = _mm256_add_epi32(sums_b, _mm256_add_epi32(step(next + 64), step(next + 96)));
        }
        products += lane_total(sums_a) + lane_total(sums_b);
    }
    __m256i sums = zero;
    for (; next + STEP_READ <= length; next += VECTOR_BYTES) {
        sums = _mm256_add_epi32(sums, step(next));
    }
    if (next < length - 1) {
        // The step that ends at the buffer's last byte; its first
        // `counted` pairs (1 to 31) are in the sums already.
        const std::uint64_t start = length - STEP_READ;
        const std::uint64_t counted = next - start;
        const __m256i keep = load(KEEP_FROM.data() + VECTOR_BYTES - counted);
        // Masking the left factor of a pair in the even bytes (pairs 2k)
        // and the right one in y (pairs 2k + 1) drops exactly the pairs
        // before `next`; the middle byte stays whole for the others.
        const __m256i x = load(data + start);
        const __m256i y = _mm256_and_si256(load(data + start + 1), keep);
        sums = _mm256_add_epi32(sums, pair_products(x, y, _mm256_and_si256(keep, even_bytes)));
    }
    return products + lane_total(sums);
}

void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    acc.sum_products +=
        acc.last_sample * std::uint32_t{data[0]} + serial_products_from(data, length, 0);
    acc.last_sample = data[length - 1];
}

}  // namespace rngscan::avx2
