#include "scan/kernels/byte_samples.h"

#include <immintrin.h>

#include "scan/kernels/byte_histogram_sections.h"
#include "scan/kernels/serial_bytes.h"
#include "scan/kernels/serial_bytes_step.h"

namespace rngscan {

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

}  // namespace

// The histogram is bound by its counter stores, one per byte, and leaves the
// vector units idle; the serial steps run inside its block loop to use them,
// where separate passes would each pay for themselves. The block loop covers
// the pairs starting in every block but one ending at the buffer's last byte
// (it cannot read the byte after); the serial kernel's own loop takes the
// rest, fewer than one block of pairs.
void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    const std::uint64_t covered = (length - 1) / BLOCK_BYTES * BLOCK_BYTES;
    SerialProducts serial{data + covered};
    histogram_detail::count_sections(acc, data, length, serial);
    acc.sum_products += acc.last_sample * std::uint32_t{data[0]} + serial.products +
                        serial_products_from(data, length, covered);
    acc.last_sample = data[length - 1];
}

}  // namespace rngscan
