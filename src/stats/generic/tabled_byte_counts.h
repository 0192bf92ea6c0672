// The tabled byte counts (tabled_byte_counts.h), written once over the
// target's lanes of STAT_LANES counts and doubles, and compiled per target.

namespace rngscan::RNGSCAN_TARGET {
namespace {

namespace tabled_detail {

// 2^52: a count below it, put in the mantissa of 2^52 and less 2^52, is
// itself as a double, as the int64 conversion gives it.
constexpr std::uint64_t TWO_TO_52_BITS = 0x4330000000000000;
constexpr double TWO_TO_52 = 4503599627370496.0;

// Counts are lanes of the target's vectors, doubles as many of the same width.
using CountLanes = Vec;
static_assert(sizeof(CountLanes) == 8 * STAT_LANES);
using DoubleLanes = double __attribute__((vector_size(8 * STAT_LANES)));

// Eight partial sums, one per value modulo 8, in 8 / STAT_LANES vectors.
constexpr int GROUPS = 8 / STAT_LANES;
static_assert(GROUPS * STAT_LANES == 8);

// The fused step lane by lane: one instruction each where the target has
// FMA (and vectors of them where the compiler pairs them), a call elsewhere.
inline DoubleLanes fused_step(DoubleLanes a, DoubleLanes b, DoubleLanes c) {
    DoubleLanes r;
    for (int k = 0; k < STAT_LANES; ++k) {
        r[k] = std::fma(a[k], b[k], c[k]);
    }
    return r;
}

// Where 1 / expected is a power of two (as it is for a length that is one),
// d2 times it is exact, so the fused step rounds no differently from a
// multiply and an add; a target whose fused step is a call takes those.
template <bool EXACT_SCALING>
inline DoubleLanes chi_square_step(DoubleLanes sum, DoubleLanes d2, DoubleLanes inv_expected) {
    if constexpr (EXACT_SCALING && !FUSED_STEP_IS_CHEAP) {
        return sum + d2 * inv_expected;
    } else {
        return fused_step(d2, inv_expected, sum);
    }
}

// Eight values a round, each into its lane's partial sum. A count not above
// the length fits in 32 bits (for the data sum) and 52 (for the conversion);
// any other is overfull, and its results are thrown away. The data sum is
// built in integers: compute_statistics's fused steps are exact below 2^53,
// which 255 times any tabled length is.
template <bool EXACT_SCALING>
ByteCounts byte_counts(const std::uint64_t* counts, const ByteCountScales& s, double* shares) {
    const CountLanes limit = CountLanes{} + s.samples;
    const DoubleLanes share_of_one = DoubleLanes{} + s.share_of_one;
    const DoubleLanes expected = DoubleLanes{} + s.expected;
    const DoubleLanes inv_expected = DoubleLanes{} + s.inv_expected;
    DoubleLanes chi[GROUPS] = {};
    const CountLanes step = CountLanes{} + STAT_LANES;
    CountLanes index;
    for (int k = 0; k < STAT_LANES; ++k) {
        index[k] = static_cast<std::uint64_t>(k);
    }
    CountLanes data_sum = {};
    CountLanes unseen = {};    // minus the values never seen, per lane
    CountLanes overfull = {};  // bit 63 set by a count above the length
    for (int base = 0; base < 256; base += 8) {
#pragma GCC unroll 8
        for (int g = 0; g < GROUPS; ++g) {
            const int i = base + g * STAT_LANES;
            CountLanes count;
            std::memcpy(&count, counts + i, sizeof count);
            if constexpr (LANE_COMPARES) {
                overfull |= reinterpret_cast<CountLanes>(count > limit);
                unseen += reinterpret_cast<CountLanes>(count == 0);
            } else {
                // limit - count borrows into bit 63 for a count above the
                // limit and below 2^63, and a larger count has bit 63 itself;
                // count | -count has bit 63 set for every count but 0.
                overfull |= (limit - count) | count;
                unseen += ((count | (CountLanes{} - count)) >> 63) - 1;
            }
            data_sum += low_products(count, index);
            index += step;
            const DoubleLanes c = reinterpret_cast<DoubleLanes>(count | TWO_TO_52_BITS) - TWO_TO_52;
            const DoubleLanes share = share_of_one * c;
            std::memcpy(shares + i, &share, sizeof share);
            const DoubleLanes d = c - expected;
            chi[g] = chi_square_step<EXACT_SCALING>(chi[g], d * d, inv_expected);
        }
    }
    // Partial sum j is lane j % STAT_LANES of group j / STAT_LANES; they are
    // combined as compute_statistics's eight lanes are, (T0 + T2) + (T1 + T3)
    // with Tj = Sj + S(j+4), written out here for the reason the entropy
    // sums are.
    double t[4];
    for (int j = 0; j < 4; ++j) {
        t[j] =
            chi[j / STAT_LANES][j % STAT_LANES] + chi[(j + 4) / STAT_LANES][(j + 4) % STAT_LANES];
    }
    ByteCounts out{(t[0] + t[2]) + (t[1] + t[3]), 0, 256, false};
    for (int k = 0; k < STAT_LANES; ++k) {
        out.data_sum += data_sum[k];
        out.values_seen += static_cast<int>(static_cast<std::int64_t>(unseen[k]));
        out.overfull |= (overfull[k] >> 63) != 0;
    }
    return out;
}

}  // namespace tabled_detail

ByteCounts tabled_byte_counts(const std::uint64_t* counts, const ByteCountScales& scales,
                              double* shares) {
    return scales.exact_scaling ? tabled_detail::byte_counts<true>(counts, scales, shares)
                                : tabled_detail::byte_counts<false>(counts, scales, shares);
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
