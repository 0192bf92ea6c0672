// The Monte Carlo kernel, written once over a target's steps, shaped as its
// MC_SHAPE says (McStepShape): wide steps inside the bulk, which may read
// around their own bytes, and exact ones, which read only their own, for the
// ends of a buffer.

namespace rngscan::RNGSCAN_TARGET {
namespace {

namespace mc_detail {

constexpr std::uint64_t STEP_BYTES = MC_SHAPE.step_bytes;
constexpr std::uint64_t ROUND_BYTES = MC_SHAPE.round_steps * STEP_BYTES;
constexpr std::uint64_t WIDE_AFTER = MC_SHAPE.wide_after;
static_assert(MC_SHAPE.step_bytes % MC_GROUP_SIZE == 0);
static_assert(MC_SHAPE.wide_before <= MC_SHAPE.step_bytes);

struct McLanes {
    McPart parts[MC_SHAPE.parts] = {};
};

// Step K of a round goes to part K modulo the parts; a lone step to part 0,
// an exact one to the next. Inlined by force: a round left out of line keeps
// the parts in memory.
template <unsigned... K>
[[gnu::always_inline]] inline void take_steps(McLanes& lanes, const std::uint8_t* p,
                                              std::integer_sequence<unsigned, K...>) {
    (mc_step<K>(lanes.parts[K % MC_SHAPE.parts], p + K * MC_SHAPE.step_bytes), ...);
}
[[gnu::always_inline]] inline void take_round(McLanes& lanes, const std::uint8_t* p) {
    take_steps(lanes, p, std::make_integer_sequence<unsigned, MC_SHAPE.round_steps>{});
}
[[gnu::always_inline]] inline void wide_step(McLanes& lanes, const std::uint8_t* p) {
    mc_step<0>(lanes.parts[0], p);
}
[[gnu::always_inline]] inline void exact_step(McLanes& lanes, const std::uint8_t* p) {
    mc_exact(lanes.parts[1 % MC_SHAPE.parts], p);
}

// The outside points among the `points` the steps took.
inline std::uint64_t outside(const McLanes& lanes, std::uint64_t points) {
    std::uint64_t counted = 0;
    for (const McPart& part : lanes.parts) {
        counted += mc_counted(part);
    }
    return MC_SHAPE.counts_inside ? points - counted : counted;
}

}  // namespace mc_detail

// Points wholly inside [data, data + length), from the first byte on; returns
// how many are outside. A first exact step lets the wide steps after it reach
// back; they run, in rounds while rounds fit, while their reads stay in the
// buffer; a last exact step follows, and single points take the rest. The
// decision stays in integers throughout, so every road gives the same answer.
std::uint64_t count_outside(const std::uint8_t* data, std::uint64_t length) {
    using namespace mc_detail;
    McLanes lanes;
    std::uint64_t i = 0;
    if (length >= STEP_BYTES) {
        if constexpr (MC_SHAPE.wide_before > 0) {
            exact_step(lanes, data);
            i = STEP_BYTES;
        }
        for (; length - i >= ROUND_BYTES + WIDE_AFTER; i += ROUND_BYTES) {
            take_round(lanes, data + i);
        }
        for (; length - i >= STEP_BYTES + WIDE_AFTER; i += STEP_BYTES) {
            wide_step(lanes, data + i);
        }
        if (length - i >= STEP_BYTES) {
            exact_step(lanes, data + i);
            i += STEP_BYTES;
        }
    }
    std::uint64_t outside_points = outside(lanes, i / MC_GROUP_SIZE);
    for (; length - i >= MC_GROUP_SIZE; i += MC_GROUP_SIZE) {
        outside_points += point_inside(data + i) ? 0 : 1;
    }
    return outside_points;
}

// Counts the points of the buffer and those inside the circle. A group left
// open by the previous call is completed in the slots first and the bytes of
// an unfinished last group wait there, so the bulk between them is whole
// points read straight from the buffer.
void scan_monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    const std::uint64_t begin = monte_carlo_enter(acc, data, length);
    const std::uint64_t end = monte_carlo_bulk_end(length, begin);
    monte_carlo_leave(acc, data, length, begin, end, count_outside(data + begin, end - begin));
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
