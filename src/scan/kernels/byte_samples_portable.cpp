#include <algorithm>
#include <cstdint>

#include "scan/kernels/byte_histogram_portable_sections.h"
#include "scan/kernels/byte_samples.h"
#include "scan/kernels/monte_carlo.h"
#include "scan/kernels/monte_carlo_groups.h"
#include "scan/kernels/serial_bytes.h"
#include "scan/kernels/serial_bytes_portable_block.h"

namespace rngscan::portable {

namespace {

using histogram_detail::BLOCK_BYTES;
using histogram_detail::SECTION_BYTES;
static_assert(BLOCK_BYTES == serial_block::BLOCK_BYTES);
// One 64-bit sum takes a section's blocks before it is folded into the total.
static_assert(SECTION_BYTES * serial_block::LARGEST_PRODUCT <= ~std::uint64_t{0});

// The serial products of the pairs starting in each block, which reach one
// byte past it, so it takes only blocks that the buffer's last byte follows.
struct SerialProducts {
    const std::uint8_t* first_unread;  // blocks starting here or later are left out
    std::uint64_t sums = 0;
    Total products = 0;

    void block(const std::uint8_t* p) {
        if (p < first_unread) {
            sums += serial_block::products(p);
        }
    }
    void end_section() {
        products += sums;
        sums = 0;
    }
};

// The Monte Carlo points of the bulk [begin, end), paced by the blocks: each
// block takes the points of the chunks that end inside it or before it.
struct MonteCarloPoints {
    static constexpr std::uint64_t CHUNK = 3 * BLOCK_BYTES;  // 64 points
    static_assert(CHUNK % MC_GROUP_SIZE == 0);
    const std::uint8_t* data;
    std::uint64_t next;  // offset of the next point not yet counted
    std::uint64_t end;
    std::uint64_t outside = 0;

    void block(const std::uint8_t* p) {
        const std::uint64_t bound =
            std::min(static_cast<std::uint64_t>(p - data) + BLOCK_BYTES, end);
        if (next + CHUNK <= bound) {
            outside += count_outside(data + next, CHUNK);
            next += CHUNK;
        }
    }
};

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
// vector units idle; the serial products and Monte Carlo points run inside its
// block loop, where out-of-order execution overlaps them with the stores,
// while separate passes would each pay for themselves. The block loop takes
// the pairs starting in every block but one ending at the buffer's last byte
// (it cannot read the byte after) and the points of whole chunks; the serial
// and Monte Carlo kernels' own loops take the rest, and their slot handling is
// shared, so both roads give the same record.
void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    const std::uint64_t covered = (length - 1) / BLOCK_BYTES * BLOCK_BYTES;
    const std::uint64_t begin = monte_carlo_enter(acc, data, length);
    const std::uint64_t end = monte_carlo_bulk_end(length, begin);
    ByteSampleSteps steps{SerialProducts{data + covered}, MonteCarloPoints{data, begin, end}};
    histogram_detail::count_sections(acc, data, length, steps);
    acc.sum_products += acc.last_sample * std::uint32_t{data[0]} + steps.serial.products +
                        serial_products_from(data, length, covered);
    acc.last_sample = data[length - 1];
    const std::uint64_t next = steps.points.next;
    monte_carlo_leave(acc, data, length, begin, end,
                      steps.points.outside + count_outside(data + next, end - next));
}

}  // namespace rngscan::portable
