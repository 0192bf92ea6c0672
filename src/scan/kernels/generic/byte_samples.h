// Byte mode's whole work on one buffer in one pass, written once over a
// target's steps: exactly what scan_monte_carlo, count_byte_histogram and
// scan_serial_bytes together do to acc. Reads no byte outside
// [data, data + length).

namespace rngscan::RNGSCAN_TARGET {
namespace {

namespace byte_samples_detail {

using histogram_bank::BLOCK_BYTES;
using histogram_bank::SECTION_BYTES;

constexpr std::uint64_t BLOCK_STEPS = BLOCK_BYTES / SERIAL_STEP_BYTES;
static_assert(BLOCK_BYTES % SERIAL_STEP_BYTES == 0);
// One lane sum takes a section's blocks before it is folded into the total.
static_assert(SECTION_BYTES / SERIAL_STEP_BYTES * SERIAL_STEP_LANE_GAIN <= SERIAL_LANE_MAX);

// The serial products of the pairs starting in each block, which reach one
// byte past it, so it takes only blocks that the buffer's last byte follows.
struct SerialProducts {
    const std::uint8_t* first_unread;  // blocks starting here or later are left out
    SerialSums sums = {};
    Total products = 0;

    void block(const std::uint8_t* p) {
        if (p < first_unread) {
#pragma GCC unroll 4
            for (std::uint64_t k = 0; k < BLOCK_STEPS; ++k) {
                sums += serial_step(p + k * SERIAL_STEP_BYTES);
            }
        }
    }
    void end_section() {
        products += serial_total(sums);
        sums = SerialSums{};
    }
};

// The Monte Carlo points of the bulk [begin, end), paced by the blocks: each
// block takes the rounds of steps that end inside it or before it. A first
// exact step lets the wide ones start where they read before their own
// bytes; they stop where the bytes they read after theirs no longer follow in the
// buffer, and count_outside takes what is left.
struct MonteCarloPoints {
    const std::uint8_t* data;
    std::uint64_t begin;
    std::uint64_t next;      // offset of the next point not yet counted
    std::uint64_t wide_end;  // rounds end at or before this offset
    mc_detail::McLanes lanes;

    MonteCarloPoints(const std::uint8_t* data_, std::uint64_t length, std::uint64_t begin_,
                     std::uint64_t end)
        : data(data_), begin(begin_), next(begin_), wide_end(0) {
        if (end - begin >= mc_detail::STEP_BYTES + mc_detail::WIDE_AFTER) {
            if constexpr (MC_SHAPE.wide_before > 0) {
                mc_detail::exact_step(lanes, data + begin);
                next = begin + mc_detail::STEP_BYTES;
            }
            wide_end = std::min(end, length - mc_detail::WIDE_AFTER);
        }
    }

    void block(const std::uint8_t* p) {
        const std::uint64_t bound =
            std::min(static_cast<std::uint64_t>(p - data) + BLOCK_BYTES, wide_end);
        while (next + mc_detail::ROUND_BYTES <= bound) {
            mc_detail::take_round(lanes, data + next);
            next += mc_detail::ROUND_BYTES;
        }
    }

    // The outside points of [begin, next).
    std::uint64_t outside() const {
        return mc_detail::outside(lanes, (next - begin) / MC_GROUP_SIZE);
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

}  // namespace byte_samples_detail

// The histogram is bound by its counter stores, one per byte, and leaves the
// vector units mostly idle; the serial and Monte Carlo steps run inside its
// block loop, where out-of-order execution overlaps them with the stores,
// while separate passes would each pay for themselves. The block loop takes
// the pairs starting in every block but one ending at the buffer's last byte
// (it cannot read the byte after) and the points of whole rounds whose reads
// stay in the buffer; the serial and Monte Carlo kernels' own loops take the
// rest, and their slot handling is shared, so both roads give the same
// record.
void scan_byte_samples(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    using namespace byte_samples_detail;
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
    monte_carlo_leave(acc, data, length, begin, end,
                      steps.points.outside() + count_outside(data + next, end - next));
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
