// Bit mode's work on one buffer, written once over a target's vector
// operations; included by each target's unit inside its namespace.
//
// The buffer read as little-endian 64-bit words is the bit sequence in order:
// the ones are a population count, and the one-one neighbours that of
// w & (w << 1), bit 0 of each word paired with bit 63 of the word before.
// Both counts go through carry-save trees of 2^BIT_TREE_DEPTH vectors
// (Harley-Seal), which leave one population count per tree for each count:
// deep where a count costs many instructions, shallow where it is one. Each
// vector reads its predecessor bits from the vector starting 8 bytes earlier,
// so vectors start after the first word, at the target's alignment; the bytes
// before them go one by one, and those after the last vector word by word,
// then byte by byte. The counts fit 64 bits: 8 * length is below 2^64 for any
// buffer an address space can hold.

namespace rngscan::RNGSCAN_TARGET {
namespace {

namespace bit_detail {

constexpr std::uint64_t WORD_BYTES = 8;
constexpr std::uint64_t TREE_VECTORS = std::uint64_t{1} << BIT_TREE_DEPTH;
constexpr std::uint64_t TREE_BYTES = TREE_VECTORS * VECTOR_BYTES;

// Bit-sliced counters of weight 2^0 to 2^(DEPTH - 1), and the per-lane count
// of the carries of weight 2^DEPTH.
struct CarrySaveCount {
    Vec weights[BIT_TREE_DEPTH] = {};
    Vec top = {};

    std::uint64_t total() const {
        Vec t = top << BIT_TREE_DEPTH;
        for (unsigned k = 0; k < BIT_TREE_DEPTH; ++k) {
            t += lane_popcounts(weights[k]) << k;
        }
        return lane_sum(t);
    }
};

struct CarryPair {
    Vec ones;
    Vec pairs;
};

// Vectors `first` to `first` + 2^LEVEL - 1 of both counts into their
// counters of weight below 2^LEVEL; returns the carries of weight 2^LEVEL.
// The two trees take turns two vectors at a time, which gives the processor
// independent work side by side.
template <unsigned LEVEL, typename Samples, typename PairEnds>
[[gnu::always_inline]] inline CarryPair add_tree(CarrySaveCount& ones, CarrySaveCount& pairs,
                                                 Samples sample, PairEnds pair_end,
                                                 std::uint64_t first) {
    if constexpr (LEVEL == 1) {
        const Vec o = carry_save(ones.weights[0], sample(first), sample(first + 1));
        const Vec p = carry_save(pairs.weights[0], pair_end(first), pair_end(first + 1));
        return {o, p};
    } else {
        constexpr std::uint64_t HALF = std::uint64_t{1} << (LEVEL - 1);
        const CarryPair a = add_tree<LEVEL - 1>(ones, pairs, sample, pair_end, first);
        const CarryPair b = add_tree<LEVEL - 1>(ones, pairs, sample, pair_end, first + HALF);
        return {carry_save(ones.weights[LEVEL - 1], a.ones, b.ones),
                carry_save(pairs.weights[LEVEL - 1], a.pairs, b.pairs)};
    }
}

struct BitCounts {
    std::uint64_t ones = 0;
    std::uint64_t pairs = 0;
};

// Bytes `begin` to `end` - 1 (begin >= 8, a whole number of vectors): their
// ones, and the one-one pairs whose later bit lies among them.
inline BitCounts count_vectors(const std::uint8_t* data, std::uint64_t begin, std::uint64_t end) {
    CarrySaveCount ones;
    CarrySaveCount pairs;
    std::uint64_t at = begin;
    const auto sample = [&](std::uint64_t k) { return load(data + at + k * VECTOR_BYTES); };
    const auto pair_end = [&](std::uint64_t k) {
        const std::uint8_t* p = data + at + k * VECTOR_BYTES;
        const Vec v = load(p);
        return v & preceding_bits(v, load(p - WORD_BYTES));
    };
    for (; end - at >= TREE_BYTES; at += TREE_BYTES) {
        const CarryPair carries = add_tree<BIT_TREE_DEPTH>(ones, pairs, sample, pair_end, 0);
        ones.top += lane_popcounts(carries.ones);
        pairs.top += lane_popcounts(carries.pairs);
    }
    Vec ones_left = {};
    Vec pairs_left = {};
    for (; at < end; at += VECTOR_BYTES) {
        ones_left += lane_popcounts(sample(0));
        pairs_left += lane_popcounts(pair_end(0));
    }
    return {ones.total() + lane_sum(ones_left), pairs.total() + lane_sum(pairs_left)};
}

}  // namespace bit_detail

void scan_bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    using namespace bit_detail;
    BitCounts counts;
    std::uint64_t previous = acc.last_sample;
    std::uint64_t at = 0;
    const auto count_bytes = [&](std::uint64_t to) {
        for (; at < to; ++at) {
            const std::uint64_t b = data[at];
            counts.ones += word_ones(b);
            counts.pairs += word_ones(b & ((b << 1) | previous));
            previous = b >> 7;
        }
    };
    // Vectors start at the first aligned byte with a word before it.
    const auto misalignment =
        (reinterpret_cast<std::uintptr_t>(data) + WORD_BYTES) % BIT_BLOCK_ALIGNMENT;
    const std::uint64_t begin =
        WORD_BYTES + (BIT_BLOCK_ALIGNMENT - misalignment) % BIT_BLOCK_ALIGNMENT;
    if (length >= begin + VECTOR_BYTES) {
        count_bytes(begin);
        const std::uint64_t end = length - (length - begin) % VECTOR_BYTES;
        const BitCounts vectors = count_vectors(data, begin, end);
        counts.ones += vectors.ones;
        counts.pairs += vectors.pairs;
        at = end;
        previous = data[end - 1] >> 7;
    }
    for (; length - at >= WORD_BYTES; at += WORD_BYTES) {
        const std::uint64_t w = load_word(data + at);
        counts.ones += word_ones(w);
        counts.pairs += word_ones(w & ((w << 1) | previous));
        previous = w >> 63;
    }
    count_bytes(length);
    acc.counts[1] += counts.ones;
    acc.sum += counts.ones;
    acc.sum_squares += counts.ones;
    acc.sum_products += counts.pairs;
    acc.last_sample = static_cast<std::uint32_t>(previous);
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
