#include "scan/kernels/byte_samples.h"

#include <immintrin.h>

#include <algorithm>

#include "scan/kernels/byte_histogram_avx2_sections.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/monte_carlo_avx2_step.h"
#include "scan/kernels/serial_bytes.h"
#include "scan/kernels/serial_bytes_avx2_step.h"

namespace rngscan::avx2 {

namespace {

using histogram_detail::BLOCK_BYTES;
using histogram_detail::SECTION_BYTES;
using serial_step::VECTOR_BYTES;

constexpr std::uint64_t BLOCK_STEPS = BLOCK_BYTES / VECTOR_BYTES;
// One lane sum takes a section's blocks before it is folded into the total.
static_assert(SECTION_BYTES / BLOCK_BYTES * BLOCK_STEPS * serial_step::STEP_LANE_GAIN <=
              0xFFFFFFFFu);

// The serial products of the pairs starting in each block, which reach one
// byte past it, so it takes only blocks that the buffer's last byte follows.
struct SerialProducts {
    const std::uint8_t* first_unread;  // blocks starting here or later are left out
    __m256i even_bytes = _mm256_set1_epi16(0x00FF);
    __m256i sums = _mm256_setzero_si256();
    Total products = 0;

    void block(const std::uint8_t* p) {
        if (p < first_unread) {
            const __m256i low = _mm256_add_epi32(serial_step::step_at(p, even_bytes),
                                                 serial_step::step_at(p + 32, even_bytes));
            const __m256i high = _mm256_add_epi32(serial_step::step_at(p + 64, even_bytes),
                                                  serial_step::step_at(p + 96, even_bytes));
            sums = _mm256_add_epi32(sums, _mm256_add_epi32(low, high));
        }
    }
    void end_section() {
        products += serial_step::lane_total(sums);
        sums = _mm256_setzero_si256();
    }
};

// The Monte Carlo points of the bulk [begin, end), paced by the blocks: each
// block takes the vector steps that end inside it or before it, 16 steps every
// 3 blocks. A first exact step lets the wide ones (which read
// 4 bytes on either side) start; they stop where 4 bytes no longer follow them
// in the buffer, and count_outside takes what is left.
struct MonteCarloPoints {
    static constexpr std::uint64_t STEP = mc_step::STEP_BYTES;
    const std::uint8_t* data;
    std::uint64_t next;      // offset of the next point not yet counted
    std::uint64_t wide_end;  // wide steps end at or before this offset
    __m256i outside = _mm256_setzero_si256();

    MonteCarloPoints(const std::uint8_t* data_, std::uint64_t length, std::uint64_t begin,
                     std::uint64_t end)
        : data(data_), next(begin), wide_end(0) {
        if (end - begin >= STEP + mc_step::WIDE_MARGIN) {
            outside = _mm256_sub_epi64(outside, mc_step::outside_exact(data + begin));
            next = begin + STEP;
            wide_end = std::min(end, length - mc_step::WIDE_MARGIN);
        }
    }

    void block(const std::uint8_t* p) {
        const std::uint64_t bound =
            std::min(static_cast<std::uint64_t>(p - data) + BLOCK_BYTES, wide_end);
        while (next + STEP <= bound) {
            outside = _mm256_sub_epi64(outside, mc_step::outside_wide(data + next));
            next += STEP;
        }
    }
};

// Both companions at once.
struct ByteSampleSteps {
    SerialProducts serial;
    MonteCarloPoints points;

    void block(const std::uint8_t* p) {
        serial.block(p);
        points.block(p);
    }
    void end_section() { serial.end_section(); }
};

}  // namespace

// The histogram is bound by its counter stores, one per byte, and leaves the
// vector units mostly idle; the serial and Monte Carlo steps run inside its
// block loop, where out-of-order execution overlaps them with the stores,
// while separate passes would each pay for themselves. The block loop takes
// the pairs starting in every block but one ending at the buffer's last byte
// (it cannot read the byte after) and the points up to 4 bytes before the
// end; the serial and Monte Carlo kernels' own loops take the few left, and
// their slot handling is shared, so both roads give the same record.
void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    const std::uint64_t covered = (length - 1) / BLOCK_BYTES * BLOCK_BYTES;
    const std::uint64_t begin = monte_carlo_enter(acc, data, length);
    const std::uint64_t end = monte_carlo_bulk_end(length, begin);
    ByteSampleSteps steps{SerialProducts{data + covered},
                          MonteCarloPoints{data, length, begin, end}};
    histogram_detail::count_sections(acc, data, length, steps);
    acc.sum_products += acc.last_sample * std::uint32_t{data[0]} + steps.serial.products +
                        serial_products_from(data, length, covered);
    acc.last_sample = data[length - 1];
    const std::uint64_t next = steps.points.next;
    monte_carlo_leave(
        acc, data, length, begin, end,
        mc_step::lane_total(steps.points.outside) + count_outside(data + next, end - next));
}

}  // namespace rngscan::avx2
