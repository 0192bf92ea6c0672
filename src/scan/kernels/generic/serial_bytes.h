// The byte serial products, written once over a target's step: the products
// of the SERIAL_STEP_BYTES pairs starting at a step's first byte, gathered in
// lanes that hold at most SERIAL_LANE_MAX.

namespace rngscan::RNGSCAN_TARGET {
namespace {

namespace serial_detail {

// A step at p reads one byte past its pairs.
constexpr std::uint64_t STEP_READ = SERIAL_STEP_BYTES + 1;
// The lane sums go into the 128-bit total after this many steps, well before
// the largest products could wrap them.
constexpr std::uint64_t FOLD_STEPS = SERIAL_LANE_MAX / SERIAL_STEP_LANE_GAIN;
static_assert(FOLD_STEPS > 0);

// The pairs from `next` (1 to SERIAL_STEP_BYTES - 1 before the last whole
// step's end) to length - 2, from one more step that ends at the buffer's
// end, with the pairs counted before masked off. A template over the vector
// type, so that a target without masked steps never compiles it.
template <typename V>
Total masked_products_left(const std::uint8_t* data, std::uint64_t length, std::uint64_t next) {
    // SERIAL_STEP_BYTES zero bytes, then as many 0xFF bytes: loading at
    // KEEP_FROM + SERIAL_STEP_BYTES - k gives a mask that drops bytes 0 to
    // k - 1 of a vector.
    static constexpr auto KEEP_FROM = [] {
        std::array<std::uint8_t, 2 * SERIAL_STEP_BYTES> table{};
        for (std::uint64_t i = SERIAL_STEP_BYTES; i < table.size(); ++i) {
            table[i] = 0xFF;
        }
        return table;
    }();
    const std::uint64_t start = length - STEP_READ;
    const std::uint64_t counted = next - start;
    const V keep = load(KEEP_FROM.data() + SERIAL_STEP_BYTES - counted);
    return serial_total(serial_step_keeping(data + start, keep));
}

// The pairs from `next` to length - 2 that no whole step can take: byte by
// byte, or where the target masks cheaply, one masked step.
inline Total products_left(const std::uint8_t* data, std::uint64_t length, std::uint64_t next) {
    if constexpr (SERIAL_MASKED_TAIL) {
        if (length >= STEP_READ && next < length - 1) {
            return masked_products_left<Vec>(data, length, next);
        }
    }
    std::uint64_t rest = 0;
    for (std::uint64_t i = next + 1; i < length; ++i) {
        rest += std::uint32_t{data[i - 1]} * data[i];
    }
    return rest;
}

}  // namespace serial_detail

// Sum of the products of neighbouring bytes from `next` on, in exact
// integers: whole steps, their lane sums folded into the total on a fixed
// schedule, so that no call length can wrap them, then the pairs left.
Total serial_products_from(const std::uint8_t* data, std::uint64_t length, std::uint64_t next) {
    using namespace serial_detail;
    Total products = 0;
    while (length - next >= STEP_READ) {
        const std::uint64_t steps = std::min(FOLD_STEPS, (length - 1 - next) / SERIAL_STEP_BYTES);
        SerialSums sums = {};
#pragma GCC unroll 4
        for (std::uint64_t s = 0; s < steps; ++s) {
            sums += serial_step(data + next + s * SERIAL_STEP_BYTES);
        }
        next += steps * SERIAL_STEP_BYTES;
        products += serial_total(sums);
    }
    return products + products_left(data, length, next);
}

void scan_serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    acc.sum_products +=
        acc.last_sample * std::uint32_t{data[0]} + serial_products_from(data, length, 0);
    acc.last_sample = data[length - 1];
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
